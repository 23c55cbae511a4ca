// Service ports on one UDP tunnel to knxd, in this program's own network namespace, while knxd
// stops answering (SIGSTOP) under them: the codes that looping calls get on the ports released
// meanwhile, and the ports left alone working again once knxd goes on. Slow: the release of a
// connection-oriented port and the reads of the ports left alone wait for the tunnel to give up
// its requests to the stopped server (seconds).

#include "KnxdAccessPorts.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/KnxdNamespace.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo::test;

namespace knxd_service_port_test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// Nobody holds it on knxd's bus (a dummy one): connectionless reads end with 8196 once their
/// response time-out has run out.
constexpr uint16_t AbsentDevice = 0x1177; // 1.1.119
constexpr unsigned int ResponseTimeout = 300;
constexpr int32_t NotSet = 8194;
constexpr int32_t Cancelled = 8195;
constexpr int32_t NoResponse = 8196;

/// A thread that reads the serial-number property of the absent device on one service port, call
/// after call, and keeps what each call answered and when it began and ended; until stopped, 20000
/// calls or 120 s, whichever comes first.
class ReadLoop
{
public:
    struct Call
    {
        int32_t code;
        Clock::time_point begin;
        Clock::time_point end;
    };

    ReadLoop(int32_t sp, bool connectionOriented) : _sp(sp)
    {
        EXPECT_EQ(tarvo_sp_set_co(sp, connectionOriented), TARVO_OK);
        EXPECT_EQ(tarvo_sp_set_response_timeout(sp, ResponseTimeout), TARVO_OK);
        _thread = std::thread([this] { run(); });
    }
    ~ReadLoop() { stop(); }
    ReadLoop(const ReadLoop&) = delete;
    ReadLoop& operator=(const ReadLoop&) = delete;

    void stop()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
    }

    int32_t servicePort() const { return _sp; }
    bool inCall() const { return _inCall; }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }

    /// Waits, `limit` at the most, for a call that began after `begun` and answered `code`.
    bool answers(int32_t code, Clock::time_point begun, milliseconds limit) const
    {
        const auto end = Clock::now() + limit;
        do
        {
            for (const Call& call : calls())
            {
                if (call.begin > begun && call.code == code)
                    return true;
            }
            std::this_thread::sleep_for(milliseconds(10));
        } while (Clock::now() < end);
        return false;
    }

private:
    void run()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        for (int count = 0; count < 20000 && !_stop && Clock::now() < deadline; ++count)
        {
            uint8_t data[8];
            uint32_t length = sizeof data;
            const auto begin = Clock::now();
            _inCall = true;
            const int32_t code = tarvo_sp_prop_value_read(_sp, AbsentDevice, 0, 11, 1, 1, data, &length);
            _inCall = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _calls.push_back({code, begin, Clock::now()});
            }
            // A host that retries at once, but does not spin.
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    const int32_t _sp;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _inCall{false};
    mutable std::mutex _mutex;
    std::vector<Call> _calls;
    std::thread _thread;
};

/// The codes of the calls, in order, with how often each came in a row: "8196 x3, 2 x1".
std::string runs(const std::vector<ReadLoop::Call>& calls)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < calls.size();)
    {
        std::size_t j = i;
        while (j < calls.size() && calls[j].code == calls[i].code)
            ++j;
        text << (i == 0 ? "" : ", ") << calls[i].code << " x" << j - i;
        i = j;
    }
    return text.str();
}

} // namespace knxd_service_port_test

using namespace knxd_service_port_test;

// Six service ports on one tunnel loop reads; knxd stops, three of the ports are released
// together while their reads wait, knxd goes on. A call on a port being released is that
// release's cancelled operation (8195) until the release has returned, and then one on an
// unknown handle (8): never "Service port not set" (8194), the code of a service port made
// without an access port. The ports left alone and the tunnel carry on.
TEST(VanticKnxdServicePortsSlow, ReleasedWhileKnxdIsStoppedTheyAnswerCancelledThenUnknownAndTheOthersWorkAgain)
{
    KnxdNamespace peer;
    TARVO_REQUIRE_KNXD(peer);
    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
    // Released last, also when the test stops half-way: after the loops on its service ports.
    const AccessPortRelease releasedLast(ap);
    ASSERT_EQ(openTunnelToKnxd(ap, peer), TARVO_OK)
        << errorText(errors.take().at(0)) << "\n" << peer.knxdOutput();

    // Ports 0 to 2 are released, 3 to 5 kept; port 1 reads connection-oriented, so its release
    // ends a wait of the kernel's transport connection as well.
    constexpr std::size_t Ports = 6;
    constexpr std::size_t Released = 3;
    std::vector<std::unique_ptr<ReadLoop>> loops;
    for (std::size_t i = 0; i < Ports; ++i)
    {
        const int32_t sp = tarvo_sp_create(ap);
        ASSERT_GT(sp, ap);
        loops.push_back(std::make_unique<ReadLoop>(sp, i == 1));
    }
    const auto started = Clock::now() - milliseconds(1);
    // The connectionless ones reach the absent device's silence before knxd stops.
    for (std::size_t i = 0; i < Ports; ++i)
    {
        if (i == 1)
            continue;
        SCOPED_TRACE(testing::Message() << "port " << i);
        EXPECT_TRUE(loops[i]->answers(NoResponse, started, milliseconds(5000))) << runs(loops[i]->calls());
    }

    ASSERT_TRUE(peer.pauseKnxd()) << peer.knxdOutput();
    // The reads sent before have run out their response time-out; every read now waits for
    // the server (the tunnel gives its request up after seconds).
    std::this_thread::sleep_for(milliseconds(1000));
    for (std::size_t i = 0; i < Released; ++i)
        EXPECT_TRUE(loops[i]->inCall()) << "port " << i << " has no read waiting as its release begins";

    std::array<Clock::time_point, Released> releaseEnded;
    std::array<int32_t, Released> releaseResults{};
    const auto releaseBegan = Clock::now();
    {
        std::promise<void> go;
        const std::shared_future<void> together = go.get_future().share();
        std::vector<std::thread> releasers;
        for (std::size_t i = 0; i < Released; ++i)
        {
            releasers.emplace_back([&, i] {
                together.wait();
                releaseResults[i] = tarvo_sp_release(loops[i]->servicePort());
                releaseEnded[i] = Clock::now();
            });
        }
        go.set_value();
        for (std::thread& releaser : releasers)
            releaser.join();
    }
    // The looping threads go on a while on the handles released.
    std::this_thread::sleep_for(milliseconds(200));
    for (std::size_t i = 0; i < Released; ++i)
        loops[i]->stop();

    ASSERT_TRUE(peer.resumeKnxd()) << peer.knxdOutput();
    const auto resumed = Clock::now();

    // Calls made on a released port from its release's beginning: 8195, then 8 from the moment
    // it ends (a call made as it returns may tell either), and 8 alone once it has returned. The
    // read that waited as the release began is ended by it (8195), or by a failure of its own
    // that came first: the release of another port may end the tunnel's connection that every
    // port waits for.
    int cancelledInAll = 0;
    for (std::size_t i = 0; i < Released; ++i)
    {
        SCOPED_TRACE(testing::Message() << "released port " << i);
        EXPECT_EQ(releaseResults[i], 1);
        const std::vector<ReadLoop::Call> calls = loops[i]->calls();
        int notSet = 0;
        int waitingEndedAsUnknown = 0;
        int unknown = 0;
        int other = 0;
        int cancelledAfterUnknown = 0;
        int notUnknownAfter = 0;
        for (const ReadLoop::Call& call : calls)
        {
            notSet += call.code == NotSet;
            if (call.end < releaseBegan)
                continue;
            if (call.begin < releaseBegan)
            {
                waitingEndedAsUnknown += call.code == TARVO_ERROR_UNKNOWN_SERVICE_PORT;
                cancelledInAll += call.code == Cancelled;
                continue;
            }
            cancelledInAll += call.code == Cancelled;
            cancelledAfterUnknown += call.code == Cancelled && unknown != 0;
            unknown += call.code == TARVO_ERROR_UNKNOWN_SERVICE_PORT;
            other += call.code != Cancelled && call.code != TARVO_ERROR_UNKNOWN_SERVICE_PORT;
            notUnknownAfter += call.begin > releaseEnded[i] && call.code != TARVO_ERROR_UNKNOWN_SERVICE_PORT;
        }
        EXPECT_EQ(notSet, 0) << runs(calls);
        EXPECT_EQ(waitingEndedAsUnknown, 0) << runs(calls);
        EXPECT_GE(unknown, 1) << "calls made after the release: " << runs(calls);
        EXPECT_EQ(other, 0) << "calls made from the release on: " << runs(calls);
        EXPECT_EQ(cancelledAfterUnknown, 0) << runs(calls);
        EXPECT_EQ(notUnknownAfter, 0) << "calls made after the release had returned: " << runs(calls);
    }
    // The release of the connection-oriented port waits for the tunnel (seconds): the calls made
    // on it meanwhile, at least, are cancelled.
    EXPECT_GE(cancelledInAll, 2) << "no call was made while a release ran";

    // The ports left alone read again: their calls reach the absent device's silence.
    for (std::size_t i = Released; i < Ports; ++i)
    {
        SCOPED_TRACE(testing::Message() << "kept port " << i);
        EXPECT_TRUE(loops[i]->answers(NoResponse, resumed, milliseconds(30000))) << runs(loops[i]->calls());
        loops[i]->stop();
        const std::vector<ReadLoop::Call> calls = loops[i]->calls();
        const auto facadeCodes = std::count_if(calls.begin(), calls.end(), [](const ReadLoop::Call& call) {
            return call.code == NotSet || call.code == Cancelled || call.code == TARVO_ERROR_UNKNOWN_SERVICE_PORT;
        });
        EXPECT_EQ(facadeCodes, 0) << "a port left alone answered as one released: " << runs(calls);
        EXPECT_EQ(tarvo_sp_release(loops[i]->servicePort()), 1);
    }
    EXPECT_EQ(tarvo_ap_is_open(ap), 1);
    EXPECT_EQ(tarvo_ap_release(ap), 1);
}
