/*
 * Runs the transport layer inside a live protocol stack and checks what its two timers do to a
 * connection. Telegrams go in from the user side through stack.send() and from the link side
 * through receive(). What comes out is turned into short texts, gathered in _down at the link
 * layer and in _up from the user queue. A test first calls open(), then provokes silence,
 * acknowledgements or traffic and compares the texts. The work happens while the test waits, so
 * results are awaited with a time limit, and durations are checked mainly by lower bounds.
 */
#include "kernel/KernelTestSupport.h"
#include "kernel/TransportTelegrams.h"
#include "support/Eventually.h"
#include "support/RecordingPort.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/TransportLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace tarvo;
using namespace tarvo::kernel;
using namespace tarvo::kernel::tl;
using namespace tarvo::test::transport;
using Texts = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

namespace {

/// A running stack: the transport layer with the given timers over a scripted link layer
/// that records what passes it; the user side is one private queue.
class RunningStack
{
public:
    explicit RunningStack(TransportLayerTimeouts timeouts) : _layer(std::make_shared<TransportLayer>(timeouts))
    {
        _link->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& packet) {
            // Other packet types are left out, so _down lists only telegrams and can be compared
            // as a whole.
            if (packet->getType() != ProtocolPacket::Telegram)
                return;
            std::lock_guard<std::mutex> lock(_mutex);
            _down.push_back(describe(static_cast<const ProtocolPacket&>(*packet).getTelegramBuffer()));
        };
        stack.addLayer(_link);
        stack.addLayer(_layer);
        stack.addQueue(&_user);
        stack.start();
    }
    ~RunningStack()
    {
        // The stack must stand still before the members go. It is declared first and therefore
        // destroyed last, while the link callback uses _mutex and _down and the stack holds a
        // pointer to _user.
        stack.stop();
        stack.removeQueue(&_user);
    }

    void receive(const Bytes& bytes)
    {
        auto packet = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
        packet->setKnxPacket(test::knxPacket(bytes));
        stack.addToQueue(packet);
    }
    /// T_Connect sent and confirmed; waits until the confirmation reached the user.
    void open()
    {
        // Only the link layer's confirmation of the connect request is fed in. The peer itself has
        // sent nothing when open() returns, which the "neg" tests depend on.
        stack.send(test::knxPacket(request(connectTpdu())));
        receive(confirmation(connectTpdu()));
        ASSERT_TRUE(waitUp("con CONNECT"));
    }
    /// Bounded wait until the user side got the telegram; everything up to it is kept.
    bool waitUp(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline)
        {
            // Waiting in short slices lets the loop look at the deadline again when nothing
            // arrives. Items behind the matching one stay queued for the next call.
            if (auto item = _user.wait(20))
            {
                _up.push_back(describe(static_cast<const connector::Packet&>(*item->getPacket()).getBuffer()));
                // The whole text must match: waiting for "ind DISCONNECT" passes over "ind
                // DISCONNECT neg" until the limit expires.
                if (_up.back() == text)
                    return true;
            }
        }
        return false;
    }
    Texts up() const { return _up; }
    Texts down() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _down;
    }

    ProtocolStack stack;

private:
    mutable std::mutex _mutex;
    Texts _down;
    // Filled and read only by the test's own thread through waitUp() and up(), so it needs no
    // lock, unlike _down.
    Texts _up;
    connector::PacketNotificationQueue _user;
    std::shared_ptr<test::ScriptedLayer> _link = std::make_shared<test::ScriptedLayer>("Link Layer");
    std::shared_ptr<TransportLayer> _layer;
};

std::size_t count(const Texts& texts, const std::string& text)
{
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

} // namespace

TEST(TransportLayerTimerTest, FourUnacknowledgedSendsEndTheConnectionAsNeverConfirmed)
{
    // The first value is the connection time-out, the second the wait for an acknowledgement, in
    // milliseconds. Four waits of 30 ms take about 120 ms, far below 5000, so the missing
    // acknowledgements end the connection.
    RunningStack bench({5000, 30});
    bench.open();
    bench.stack.send(test::knxPacket(request(dataTpdu(0))));
    ASSERT_TRUE(bench.waitUp("ind DISCONNECT neg"));
    EXPECT_EQ(bench.down(), (Texts{"req CONNECT", "req DATA 0", "req DATA 0", "req DATA 0", "req DATA 0",
                                   "req DISCONNECT"}));
    // Polled, because the user can hear of the disconnect before the connection state has changed.
    EXPECT_TRUE(test::eventually([&] { return !bench.stack.isConnected(kPeer); }));
}

TEST(TransportLayerTimerTest, FourUnacknowledgedSendsAfterASignOfLifeEndAsDisconnected)
{
    RunningStack bench({5000, 30});
    bench.open();
    // One telegram from the peer is enough to change the outcome from "ind DISCONNECT neg" to a
    // plain "ind DISCONNECT".
    bench.receive(indication(dataTpdu(0)));
    ASSERT_TRUE(bench.waitUp("ind DATA 0"));
    bench.stack.send(test::knxPacket(request(dataTpdu(0))));
    ASSERT_TRUE(bench.waitUp("ind DISCONNECT"));
    const Texts down = bench.down();
    EXPECT_EQ(count(down, "req DATA 0"), 4u);
    EXPECT_EQ(down.back(), "req DISCONNECT");
    EXPECT_EQ(count(bench.up(), "ind DISCONNECT neg"), 0u);
}

TEST(TransportLayerTimerTest, AnAcknowledgedRequestIsNotRepeated)
{
    RunningStack bench({5000, 200});
    bench.open();
    bench.stack.send(test::knxPacket(request(dataTpdu(0))));
    bench.receive(indication(ackTpdu(0)));
    ASSERT_TRUE(bench.waitUp("con DATA 0"));
    // Twice the 200 ms acknowledgement time, so a repetition that was still pending would show up
    // in _down.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(count(bench.down(), "req DATA 0"), 1u);
    EXPECT_TRUE(bench.stack.isConnected(kPeer));
}

TEST(TransportLayerTimerTest, SilenceEndsTheConnectionAndTrafficKeepsItOpen)
{
    // Six telegrams 100 ms apart take 600 ms, longer than the 400 ms time-out, so the connection
    // survives only if the timer is restarted on the way.
    RunningStack bench({400, 3000});
    bench.open();
    // Each acknowledged telegram from the peer restarts the connection timer.
    for (std::uint8_t number = 0; number < 6; ++number)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bench.receive(indication(dataTpdu(number)));
    }
    ASSERT_TRUE(bench.waitUp("ind DATA 5"));
    EXPECT_TRUE(bench.stack.isConnected(kPeer));
    const auto quiet = Clock::now();
    ASSERT_TRUE(bench.waitUp("ind DISCONNECT"));
    // Half the time-out serves as the lower bound, since the timer restarted slightly before
    // "quiet" was taken.
    EXPECT_GE(Clock::now() - quiet, std::chrono::milliseconds(200));
    EXPECT_EQ(bench.down().back(), "req DISCONNECT");
    EXPECT_TRUE(test::eventually([&] { return !bench.stack.isConnected(kPeer); }));
}

TEST(TransportLayerTimerTest, DataRequestForAVanishedConnectionReachesTheSenderAsDisconnected)
{
    // open() is left out on purpose: without a connection, send() itself throws and nothing
    // reaches the link layer.
    RunningStack bench({5000, 3000});
    try
    {
        bench.stack.send(test::knxPacket(request(dataTpdu(0))));
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.code(), 0x3004);
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Disconnected");
    }
    EXPECT_TRUE(bench.down().empty());
}

TEST(TransportLayerSlowTest, RealTimersCloseAnIdleConnectionAndGiveUpAfterFourSends)
{
    RunningStack bench{TransportLayerTimeouts()};
    bench.open();
    auto start = Clock::now();
    ASSERT_TRUE(bench.waitUp("ind DISCONNECT", std::chrono::milliseconds(9000)));
    // The limit is 100 ms under the 6 s time-out, because the timer already runs when open()
    // returns.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5900));

    bench.open();
    start = Clock::now();
    bench.stack.send(test::knxPacket(request(dataTpdu(0))));
    // Every repetition restarts the connection timer, so the 6 s time-out never comes first.
    ASSERT_TRUE(bench.waitUp("ind DISCONNECT neg", std::chrono::milliseconds(16000)));
    // Four waits of 3 s give 12 s, less 100 ms of tolerance.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(11900));
    EXPECT_EQ(count(bench.down(), "req DATA 0"), 4u);
}
