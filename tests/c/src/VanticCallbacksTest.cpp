#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "connector/Packet.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SampleOctets.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo::test;
using tarvo::access::KnxPort;

namespace {

using std::chrono::milliseconds;

constexpr milliseconds Bound{2000};

/// A KNX Data Security telegram, beside the group write of the support (GroupWriteInd).
const Bytes SecureTelegram = hex("29 00 B0 60 11 05 11 0A 02 03 F1 10");
const Bytes GroupRead = hex("11 00 BC E0 00 00 0A 03 01 00 00");

/// What the host's callbacks received, from any thread: one line per call, its tag first.
class CallLog
{
public:
    void add(std::string line)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(std::move(line));
        _changed.notify_all();
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    /// The lines of the tag, without it.
    std::vector<std::string> of(const std::string& tag) const
    {
        std::vector<std::string> found;
        for (const auto& line : lines())
            if (line.rfind(tag + " ", 0) == 0)
                found.push_back(line.substr(tag.size() + 1));
        return found;
    }
    bool waitFor(const std::string& tag, std::size_t count, milliseconds limit = Bound) const
    {
        return eventually([&] { return of(tag).size() >= count; }, static_cast<int>(limit.count()));
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
};

/// The user data of one registration: the log its calls go to, under its tag.
struct Listener
{
    CallLog& log;
    std::string tag;
};

void logTelegram(const uint8_t* telegram, uint32_t length, void* userData)
{
    auto& listener = *static_cast<Listener*>(userData);
    listener.log.add(listener.tag + " " + hexText(Bytes(telegram, telegram + length)));
}

/// Life-cycle events only: property changes (12) come whenever a port sets a property.
void logEvent(int32_t ap, uint32_t event, void* userData)
{
    if (event == KnxPort::EventPropertyModified)
        return;
    auto& listener = *static_cast<Listener*>(userData);
    listener.log.add(listener.tag + " " + std::to_string(ap) + ":" + std::to_string(event));
}

void logTrace(const uint8_t* bytes, uint32_t length, int32_t direction, void* userData)
{
    auto& listener = *static_cast<Listener*>(userData);
    listener.log.add(listener.tag + " " + std::to_string(direction) + " " + hexText(Bytes(bytes, bytes + length)));
}

void countTelegram(const uint8_t*, uint32_t, void* userData)
{
    ++*static_cast<std::atomic<int>*>(userData);
}

void ignoreTelegram(const uint8_t*, uint32_t, void*) {}
void ignoreEvent(int32_t, uint32_t, void*) {}
void ignoreTrace(const uint8_t*, uint32_t, int32_t, void*) {}

/// A handle with a simulated bus port open on it.
class VanticCallbacksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ap = tarvo_ap_create();
        ASSERT_GT(ap, 0);
        ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
    }
    void TearDown() override { tarvo_ap_release(ap); }

    /// Registers a kind-0 callback that logs under the tag.
    uint32_t listen(Listener& listener)
    {
        uint32_t key = 0;
        EXPECT_EQ(tarvo_ap_register_telegram_callback(ap, logTelegram, &listener, &key), TARVO_OK);
        return key;
    }

    ErrorCallbackRecorder errors;
    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    int32_t ap = 0;
    CallLog log;
};

} // namespace

TEST_F(VanticCallbacksTest, TelegramCallbacksRunInKeyOrderAndDataSecureOnesOnlyForTheirService)
{
    Listener first{log, "first"};
    Listener second{log, "second"};
    Listener secure{log, "secure"};
    uint32_t keys[3] = {};
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, logTelegram, &first, &keys[0]), TARVO_OK);
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, logTelegram, &second, &keys[1]), TARVO_OK);
    ASSERT_EQ(tarvo_ap_register_sec_telegram_callback(ap, logTelegram, &secure, &keys[2]), TARVO_OK);

    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("second", 1));
    port->bus.inject(SecureTelegram);
    ASSERT_TRUE(log.waitFor("second", 2));
    ASSERT_TRUE(log.waitFor("secure", 1));

    const std::vector<std::string> both{hexText(GroupWriteInd), hexText(SecureTelegram)};
    EXPECT_EQ(log.of("first"), both);
    EXPECT_EQ(log.of("second"), both);
    EXPECT_EQ(log.of("secure"), std::vector<std::string>{hexText(SecureTelegram)});
    std::vector<std::string> kindZero;
    for (const auto& line : log.lines())
        if (line.rfind("secure", 0) != 0)
            kindZero.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(kindZero, (std::vector<std::string>{"first", "second", "first", "second"}));

    // Keys and handles come from one counter.
    const int32_t other = tarvo_ap_create();
    for (const uint32_t key : keys)
    {
        EXPECT_NE(key, static_cast<uint32_t>(ap));
        EXPECT_NE(key, static_cast<uint32_t>(other));
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
    EXPECT_EQ(tarvo_ap_release(other), 1);

    EXPECT_EQ(tarvo_ap_remove_telegram_callback(ap, keys[1]), TARVO_OK);
    EXPECT_EQ(tarvo_ap_remove_telegram_callback(ap, keys[1]), TARVO_OK);
    EXPECT_EQ(tarvo_ap_remove_telegram_callback(ap, static_cast<uint32_t>(other)), TARVO_OK);
    // A later key runs after the removed one would have.
    Listener last{log, "last"};
    listen(last);
    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("last", 1));
    EXPECT_EQ(log.of("first").size(), 3u);
    EXPECT_EQ(log.of("second").size(), 2u);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(VanticCallbacksTest, ANullFunctionOrKeyIsRefusedAndRegistersNothing)
{
    Listener refused{log, "refused"};
    uint32_t key = 0xFFFFFFFF;
    EXPECT_EQ(tarvo_ap_register_telegram_callback(ap, nullptr, &refused, &key), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: callback");
    EXPECT_EQ(key, 0xFFFFFFFF);
    EXPECT_EQ(tarvo_ap_register_sec_telegram_callback(ap, logTelegram, &refused, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: key");
    EXPECT_EQ(errors.take(), (std::vector<int32_t>{TARVO_ERROR_NULL_POINTER, TARVO_ERROR_NULL_POINTER}));

    // A data-secure witness with a later key runs after a refused registration would have.
    Listener witness{log, "witness"};
    ASSERT_EQ(tarvo_ap_register_sec_telegram_callback(ap, logTelegram, &witness, &key), TARVO_OK);
    port->bus.inject(SecureTelegram);
    ASSERT_TRUE(log.waitFor("witness", 1));
    EXPECT_TRUE(log.of("refused").empty());
}

TEST_F(VanticCallbacksTest, EveryFunctionRefusesAnUnknownHandle)
{
    const int32_t unknown = tarvo_ap_create();
    ASSERT_EQ(tarvo_ap_release(unknown), 1);
    uint32_t key = 0;
    const std::function<int32_t()> calls[]{
        [&] { return tarvo_ap_register_telegram_callback(unknown, ignoreTelegram, nullptr, &key); },
        [&] { return tarvo_ap_register_sec_telegram_callback(unknown, ignoreTelegram, nullptr, &key); },
        [&] { return tarvo_ap_remove_telegram_callback(unknown, 1); },
        [&] { return tarvo_ap_packet_trace_connect(unknown); },
        [&] { return tarvo_ap_packet_trace_disconnect(unknown); },
        [&] { return tarvo_ap_set_packet_trace_callback(unknown, ignoreTrace, nullptr); },
        [&] { return tarvo_set_event_callback(unknown, ignoreEvent, nullptr); },
    };
    for (const auto& call : calls)
    {
        EXPECT_EQ(call(), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
        EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_UNKNOWN_ACCESS_PORT});
    }
    EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN_ACCESS_PORT), "Unknown access-port handle " + std::to_string(unknown));
}

TEST(VanticCallbackEvents, OpenAndCloseEventsCarryTheHandleAndRegistrationsSurviveAReopen)
{
    ErrorCallbackRecorder errors;
    CallLog log;
    Listener events{log, "event"};
    Listener telegrams{log, "telegram"};
    const int32_t ap = tarvo_ap_create();
    const std::string handle = std::to_string(ap) + ":";
    uint32_t key = 0;
    // All before the first open.
    EXPECT_EQ(tarvo_set_event_callback(ap, logEvent, &events), TARVO_OK);
    EXPECT_EQ(tarvo_ap_register_telegram_callback(ap, logTelegram, &telegrams, &key), TARVO_OK);

    const auto first = std::make_shared<SimulatedBusPort>();
    ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(first), TARVO_OK);
    EXPECT_EQ(log.of("event"), (std::vector<std::string>{handle + "1", handle + "2"})) << "before the open returned";
    EXPECT_EQ(tarvo_ap_close(ap), TARVO_OK);
    EXPECT_EQ(log.of("event"), (std::vector<std::string>{handle + "1", handle + "2", handle + "3", handle + "4"}));
    EXPECT_EQ(tarvo_set_event_callback(ap, logEvent, &events), TARVO_OK) << "a closed facade";

    // A null event callback stops the events; the telegram callback stays.
    EXPECT_EQ(tarvo_set_event_callback(ap, nullptr, nullptr), TARVO_OK);
    const auto second = std::make_shared<SimulatedBusPort>();
    ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(second), TARVO_OK);
    second->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("telegram", 1));
    EXPECT_EQ(tarvo_ap_close(ap), TARVO_OK);
    EXPECT_EQ(log.of("event").size(), 4u);
    EXPECT_EQ(tarvo_ap_release(ap), 1);
    EXPECT_TRUE(errors.take().empty());
}

namespace {

/// Life-cycle events only, each with what tarvo_ap_is_open tells the callback then.
void askWhetherOpen(int32_t ap, uint32_t event, void* userData)
{
    if (event < KnxPort::EventOpening || event > KnxPort::EventClosed)
        return;
    auto& listener = *static_cast<Listener*>(userData);
    listener.log.add(listener.tag + " " + std::to_string(event) + ":" + std::to_string(tarvo_ap_is_open(ap)));
}

} // namespace

TEST(VanticCallbackEvents, AnOpenOrACloseWaitsForItsEventsOnlyAfterPortMutex)
{
    // isOpen takes portMutex, which the opens and the close hold for their work on the port.
    LogCapture workers({"tarvo.connector.ConnectorNotificationHandler"}, Poco::Message::PRIO_WARNING);
    ErrorCallbackRecorder errors;
    CallLog log;
    Listener asking{log, "asked"};
    const int32_t ap = tarvo_ap_create();
    EXPECT_EQ(tarvo_set_event_callback(ap, askWhetherOpen, &asking), TARVO_OK);
    const auto facade = VanticAccessHolder::lookup(ap);
    using Lines = std::vector<std::string>;

    ASSERT_EQ(facade->openMock(std::make_shared<SimulatedBusPort>()), TARVO_OK);
    EXPECT_EQ(log.of("asked"), (Lines{"1:1", "2:1"}));
    // An open on an open port: the events of the close, all of them before those of the new port.
    ASSERT_EQ(facade->openMock(std::make_shared<SimulatedBusPort>()), TARVO_OK);
    EXPECT_EQ(log.of("asked"), (Lines{"1:1", "2:1", "3:0", "4:0", "1:1", "2:1"}));
    EXPECT_EQ(tarvo_ap_close(ap), TARVO_OK);
    EXPECT_EQ(log.of("asked"), (Lines{"1:1", "2:1", "3:0", "4:0", "1:1", "2:1", "3:0", "4:0"}));

    EXPECT_EQ(tarvo_ap_release(ap), 1);
    EXPECT_TRUE(errors.take().empty());
    for (const auto& text : workers.texts())
        ADD_FAILURE() << text;
}

TEST_F(VanticCallbacksTest, TheTraceFollowsThePortItWasConnectedTo)
{
    LogCapture dumps({"tarvo.connector.PacketTrace"});
    Listener trace{log, "trace"};
    Listener witness{log, "witness"};
    listen(witness);
    EXPECT_EQ(tarvo_ap_set_packet_trace_callback(ap, logTrace, &trace), TARVO_OK);
    EXPECT_EQ(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("trace", 1));
    port->send(std::make_shared<tarvo::access::KnxPacket>(GroupRead));
    ASSERT_TRUE(log.waitFor("trace", 2));
    EXPECT_EQ(log.of("trace"), (std::vector<std::string>{"0 " + hexText(GroupWriteInd), "1 " + hexText(GroupRead)}));
    // The witness hears it on the chain's worker, which the close cuts off.
    ASSERT_TRUE(log.waitFor("witness", 1));

    EXPECT_EQ(tarvo_ap_close(ap), TARVO_OK);
    EXPECT_EQ(tarvo_ap_packet_trace_connect(ap), 0x1002);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{0x1002});
    EXPECT_EQ(errorText(0x1002), "The port is not open: Access Port is not open");

    // A new port is traced only once the trace is connected to it. The witness hears the
    // telegram on the chain's worker, which may run before the port's own worker emits it on
    // the packet signal that a trace listens to; so the connect waits until that signal has
    // carried it, or the trace would still see it.
    const auto next = std::make_shared<SimulatedBusPort>();
    ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(next), TARVO_OK);
    std::atomic<int> carried{0};
    {
        const boost::signals2::scoped_connection carrying =
            next->getPacketSignal().connect([&](std::shared_ptr<tarvo::connector::Packet>, int) { ++carried; });
        next->bus.inject(GroupWriteInd);
        ASSERT_TRUE(eventually([&] { return carried.load() == 1; }));
    }
    ASSERT_TRUE(log.waitFor("witness", 2));
    EXPECT_EQ(log.of("trace").size(), 2u);
    EXPECT_EQ(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
    next->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("trace", 3));

    // Without a function the trace logs its dumps again.
    EXPECT_EQ(tarvo_ap_set_packet_trace_callback(ap, nullptr, nullptr), TARVO_OK);
    next->bus.inject(GroupWriteInd);
    ASSERT_TRUE(eventually([&] { return dumps.count("Rx : " + hexText(GroupWriteInd)) == 1; }));
    // The witness, on the chain's worker, has its call before its listener goes.
    ASSERT_TRUE(log.waitFor("witness", 4));
    EXPECT_EQ(log.of("trace").size(), 3u);
    EXPECT_EQ(tarvo_ap_packet_trace_disconnect(ap), TARVO_OK);
    EXPECT_TRUE(errors.take().empty());
}

namespace {

/// A callback that holds its first call until the test lets it go.
struct HeldCall
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> ended{false};

    void hold()
    {
        if (++calls != 1)
            return;
        entered.set_value();
        released.wait_for(Bound);
        ended = true;
    }
    static void onTelegram(const uint8_t*, uint32_t, void* userData) { static_cast<HeldCall*>(userData)->hold(); }
    static void onEvent(int32_t, uint32_t event, void* userData)
    {
        if (event == KnxPort::EventBusConnected)
            static_cast<HeldCall*>(userData)->hold();
    }
    static void onTrace(const uint8_t*, uint32_t, int32_t, void* userData)
    {
        static_cast<HeldCall*>(userData)->hold();
    }
};

} // namespace

TEST_F(VanticCallbacksTest, EndingACallbackWaitsForItsCallRunningOnAnotherThread)
{
    const struct
    {
        const char* name;
        /// Registers the held call and makes the port call it; returns what ends it.
        std::function<std::function<int32_t()>(HeldCall& held)> start;
    } rows[]{
        {"removing the telegram callback",
         [&](HeldCall& held) -> std::function<int32_t()> {
             uint32_t key = 0;
             EXPECT_EQ(tarvo_ap_register_telegram_callback(ap, HeldCall::onTelegram, &held, &key), TARVO_OK);
             port->bus.inject(GroupWriteInd);
             return [this, key] { return tarvo_ap_remove_telegram_callback(ap, key); };
         }},
        {"replacing the event callback",
         [&](HeldCall& held) -> std::function<int32_t()> {
             EXPECT_EQ(tarvo_set_event_callback(ap, HeldCall::onEvent, &held), TARVO_OK);
             port->routeEvent(KnxPort::EventBusConnected);
             return [this] { return tarvo_set_event_callback(ap, ignoreEvent, nullptr); };
         }},
        {"replacing the trace function",
         [&](HeldCall& held) -> std::function<int32_t()> {
             EXPECT_EQ(tarvo_ap_set_packet_trace_callback(ap, HeldCall::onTrace, &held), TARVO_OK);
             EXPECT_EQ(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
             port->bus.inject(GroupWriteInd);
             return [this] { return tarvo_ap_set_packet_trace_callback(ap, nullptr, nullptr); };
         }},
        {"releasing the handle",
         [&](HeldCall& held) -> std::function<int32_t()> {
             uint32_t key = 0;
             EXPECT_EQ(tarvo_ap_register_telegram_callback(ap, HeldCall::onTelegram, &held, &key), TARVO_OK);
             port->bus.inject(GroupWriteInd);
             return [this] { return tarvo_ap_release(ap) == 1 ? TARVO_OK : TARVO_ERROR_UNKNOWN; };
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeldCall held;
        const auto end = row.start(held);
        ASSERT_EQ(held.entered.get_future().wait_for(Bound), std::future_status::ready);

        std::atomic<bool> returned{false};
        std::atomic<bool> endedFirst{false};
        std::thread ender([&] {
            EXPECT_EQ(end(), TARVO_OK);
            endedFirst = held.ended.load();
            returned = true;
        });
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_FALSE(returned.load()) << "returned while the call still ran";
        held.release.set_value();
        ender.join();
        EXPECT_TRUE(endedFirst.load());
        EXPECT_EQ(held.calls.load(), 1);
    }
}

namespace {

/// A counting callback that holds its call number `at` until the test lets it go, so that
/// whatever the test does meanwhile happens midway through the dispatches.
struct MidwayHold
{
    explicit MidwayHold(int at)
        : at(at)
    {
    }
    const int at;
    std::atomic<int> calls{0};
    std::promise<void> reached;
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();

    static void onTelegram(const uint8_t*, uint32_t, void* userData)
    {
        auto& self = *static_cast<MidwayHold*>(userData);
        if (++self.calls != self.at)
            return;
        self.reached.set_value();
        self.going.wait_for(Bound);
    }
};

} // namespace

TEST_F(VanticCallbacksTest, NoCallOfARemovedCallbackIsCountedAfterTheRemovalReturned)
{
    constexpr int Telegrams = 1000;
    MidwayHold head(Telegrams / 2);
    std::atomic<int> removed{0};
    std::atomic<int> tail{0};
    uint32_t keys[3] = {};
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, MidwayHold::onTelegram, &head, &keys[0]), TARVO_OK);
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, countTelegram, &removed, &keys[1]), TARVO_OK);
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, countTelegram, &tail, &keys[2]), TARVO_OK);
    for (int i = 0; i < Telegrams; ++i)
        port->bus.inject(GroupWriteInd);

    ASSERT_EQ(head.reached.get_future().wait_for(milliseconds(10000)), std::future_status::ready);
    EXPECT_EQ(tarvo_ap_remove_telegram_callback(ap, keys[1]), TARVO_OK);
    const int atRemoval = removed.load();
    head.go.set_value();
    ASSERT_TRUE(eventually([&] { return tail.load() == Telegrams; }, 20000)) << tail.load();
    EXPECT_EQ(removed.load(), atRemoval);
    EXPECT_EQ(atRemoval, Telegrams / 2 - 1);
}

namespace {

/// A callback that removes itself on its first call.
struct SelfRemoval
{
    int32_t ap = 0;
    uint32_t key = 0;
    std::atomic<int> calls{0};
    std::atomic<int32_t> result{-1};
    std::atomic<long long> tookMs{-1};

    static void onTelegram(const uint8_t*, uint32_t, void* userData)
    {
        auto& self = *static_cast<SelfRemoval*>(userData);
        if (++self.calls != 1)
            return;
        const auto start = std::chrono::steady_clock::now();
        self.result = tarvo_ap_remove_telegram_callback(self.ap, self.key);
        self.tookMs = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

} // namespace

TEST_F(VanticCallbacksTest, ACallbackRemovesItselfAtOnce)
{
    SelfRemoval self;
    self.ap = ap;
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, SelfRemoval::onTelegram, &self, &self.key), TARVO_OK);
    Listener witness{log, "witness"};
    listen(witness);
    port->bus.inject(GroupWriteInd);
    port->bus.inject(GroupWriteInd);
    ASSERT_TRUE(log.waitFor("witness", 2));
    EXPECT_EQ(self.calls.load(), 1);
    EXPECT_EQ(self.result.load(), TARVO_OK);
    EXPECT_GE(self.tookMs.load(), 0);
    EXPECT_LT(self.tookMs.load(), 500);
}

namespace {

/// Where a re-entering call is made from.
enum class Inside
{
    TelegramCallback,
    EventCallback,
    TraceFunction
};

const char* nameOf(Inside inside)
{
    switch (inside)
    {
    case Inside::TelegramCallback:
        return "telegram callback";
    case Inside::EventCallback:
        return "event callback";
    case Inside::TraceFunction:
        return "trace function";
    }
    return "";
}

/// One library call made from inside a callback, with the result it must give.
struct Reentry
{
    const char* name;
    std::function<int32_t(int32_t ap)> call;
    int32_t expected;
    /// Another thread reopens the access port while the call runs.
    bool whileReopening;
};

int32_t registerAndRemove(int32_t ap)
{
    uint32_t key = 0;
    const int32_t registered = tarvo_ap_register_telegram_callback(ap, ignoreTelegram, nullptr, &key);
    return registered != TARVO_OK ? registered : tarvo_ap_remove_telegram_callback(ap, key);
}

/// Replaces a callback again and again, ending without one.
template <typename Set>
int32_t setRepeatedly(Set set)
{
    int32_t result = TARVO_OK;
    for (int i = 0; i < 20 && result == TARVO_OK; ++i)
        result = set(i % 2 == 0);
    return result == TARVO_OK ? set(false) : result;
}

const std::vector<Reentry>& reentries()
{
    static const std::vector<Reentry> rows{
        {"register and remove a telegram callback", registerAndRemove, TARVO_OK, false},
        {"set the event callback", [](int32_t ap) {
             return setRepeatedly([ap](bool on) { return tarvo_set_event_callback(ap, on ? ignoreEvent : nullptr, nullptr); });
         },
         TARVO_OK, true},
        {"set the trace function", [](int32_t ap) {
             return setRepeatedly(
                 [ap](bool on) { return tarvo_ap_set_packet_trace_callback(ap, on ? ignoreTrace : nullptr, nullptr); });
         },
         TARVO_OK, true},
        {"fail and read the error text", [](int32_t) {
             char text[64];
             if (tarvo_ap_close(0) != TARVO_ERROR_UNKNOWN_ACCESS_PORT)
                 return TARVO_ERROR_UNKNOWN;
             tarvo_get_error_message(TARVO_ERROR_UNKNOWN_ACCESS_PORT, text, sizeof text);
             return std::string(text) == "Unknown access-port handle 0" ? TARVO_OK : TARVO_ERROR_UNKNOWN;
         },
         TARVO_OK, false},
        {"close", tarvo_ap_close, TARVO_OK, false},
        {"release the own handle", tarvo_ap_release, 1, false},
    };
    return rows;
}

/// The state of one re-entering call: made once, on the first call of the callback.
struct ReentryRun
{
    const Reentry& row;
    int32_t ap;
    std::once_flag once;
    std::promise<int32_t> result;
    std::promise<void> started;

    void run()
    {
        std::call_once(once, [this] {
            started.set_value();
            result.set_value(row.call(ap));
        });
    }
    static void onTelegram(const uint8_t*, uint32_t, void* userData) { static_cast<ReentryRun*>(userData)->run(); }
    static void onEvent(int32_t, uint32_t event, void* userData)
    {
        if (event == KnxPort::EventBusConnected)
            static_cast<ReentryRun*>(userData)->run();
    }
    static void onTrace(const uint8_t*, uint32_t, int32_t direction, void* userData)
    {
        if (direction == 0)
            static_cast<ReentryRun*>(userData)->run();
    }
};

/// A new handle opens a new port and hears a telegram on it.
void expectANewHandleWorks()
{
    CallLog log;
    Listener witness{log, "witness"};
    const auto port = std::make_shared<SimulatedBusPort>();
    const int32_t ap = tarvo_ap_create();
    ASSERT_GT(ap, 0);
    ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
    uint32_t key = 0;
    ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, logTelegram, &witness, &key), TARVO_OK);
    port->bus.inject(GroupWriteInd);
    EXPECT_TRUE(log.waitFor("witness", 1));
    EXPECT_EQ(tarvo_ap_release(ap), 1);
}

} // namespace

TEST(VanticCallbackReentry, EveryCallbackMayCallIntoTheLibrary)
{
    // A worker that waited for a blocked handler, or a port destroyed on its own worker, says so here.
    LogCapture workers({"tarvo.connector.ConnectorNotificationHandler", "tarvo.connector.SlotGate",
                        "tarvo.connector.CallbackThread"},
                       Poco::Message::PRIO_WARNING);
    for (const Inside inside : {Inside::TelegramCallback, Inside::EventCallback, Inside::TraceFunction})
    {
        for (const Reentry& row : reentries())
        {
            SCOPED_TRACE(std::string(nameOf(inside)) + ": " + row.name);
            // The facade holds the only reference to its port once the callback is triggered, so a
            // facade or port let go inside the callback would go on the port's own worker.
            auto port = std::make_shared<SimulatedBusPort>();
            const std::weak_ptr<SimulatedBusPort> watched = port;
            const int32_t ap = tarvo_ap_create();
            ASSERT_GT(ap, 0);
            ASSERT_EQ(VanticAccessHolder::lookup(ap)->openMock(port), TARVO_OK);
            ReentryRun run{row, ap, {}, {}, {}};
            auto started = run.started.get_future();
            auto result = run.result.get_future();

            std::thread reopener;
            if (row.whileReopening)
            {
                reopener = std::thread([&] {
                    if (started.wait_for(Bound) != std::future_status::ready)
                        return;
                    for (int i = 0; i < 5; ++i)
                        EXPECT_EQ(VanticAccessHolder::lookup(ap)->openMock(std::make_shared<SimulatedBusPort>()),
                                  TARVO_OK);
                });
            }
            uint32_t key = 0;
            switch (inside)
            {
            case Inside::TelegramCallback:
                ASSERT_EQ(tarvo_ap_register_telegram_callback(ap, ReentryRun::onTelegram, &run, &key), TARVO_OK);
                port->bus.inject(GroupWriteInd);
                break;
            case Inside::EventCallback:
                ASSERT_EQ(tarvo_set_event_callback(ap, ReentryRun::onEvent, &run), TARVO_OK);
                port->routeEvent(KnxPort::EventBusConnected);
                break;
            case Inside::TraceFunction:
                ASSERT_EQ(tarvo_ap_set_packet_trace_callback(ap, ReentryRun::onTrace, &run), TARVO_OK);
                ASSERT_EQ(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
                port->bus.inject(GroupWriteInd);
                break;
            }
            port.reset();
            const bool ended = result.wait_for(Bound) == std::future_status::ready;
            EXPECT_TRUE(ended) << "no end within the bound";
            if (ended)
            {
                EXPECT_EQ(result.get(), row.expected);
            }
            if (reopener.joinable())
                reopener.join();
            tarvo_ap_release(ap);
            expectANewHandleWorks();
            EXPECT_TRUE(eventually([&] { return watched.expired(); })) << "the port stays";
        }
    }
    for (const auto& text : workers.texts())
        ADD_FAILURE() << text;
}

namespace {

/// A callback that releases its own handle and then holds its call until the process exits:
/// its worker holds the facade, registered no more, while the registry goes.
struct HeldAtExit
{
    static inline int32_t handle = 0;
    static inline std::promise<void> entered;
    static inline std::atomic<bool> exiting{false};

    static void onTelegram(const uint8_t*, uint32_t, void*)
    {
        tarvo_ap_release(handle);
        entered.set_value();
        // Bounded: an exit that never comes leaves the call after the bound.
        const auto until = std::chrono::steady_clock::now() + Bound;
        while (!exiting.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

} // namespace

TEST(VanticCallbacksExitTest, AFacadeHeldByARunningHandlerAtExitGoesOffItsWorker)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            HeldAtExit::handle = tarvo_ap_create();
            {
                // The facade holds the only share of the port, so the port goes with it.
                const auto port = std::make_shared<SimulatedBusPort>();
                VanticAccessHolder::lookup(HeldAtExit::handle)->openMock(port);
                uint32_t key = 0;
                tarvo_ap_register_telegram_callback(HeldAtExit::handle, HeldAtExit::onTelegram, nullptr, &key);
                port->bus.inject(GroupWriteInd);
            }
            HeldAtExit::entered.get_future().wait_for(Bound);
            // Registered after the registry was made, so it runs before the registry goes: the
            // handler returns while the registry is being destroyed.
            std::atexit([] { HeldAtExit::exiting = true; });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
