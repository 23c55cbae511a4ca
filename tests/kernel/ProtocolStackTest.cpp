/*
 * Runs a protocol stack over scripted layers and checks what senders, receivers and a stopping
 * thread see. A send passes down the layers while its caller waits for the result, and the sent
 * signal is delivered separately, so tests poll for it; packets put in from below pass up and are
 * handed to the attached queues. The later fixtures hold a telegram inside a layer to examine what
 * stop, a sender that gives up and a post do meanwhile. Layers are added bottom first and before
 * start, and whatever the layers or the stack refer to has to outlive the stack.
 */
#include "KernelTestSupport.h"
#include "support/Eventually.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/QueueConnector.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "utility/WaitCancellation.h"

#include <Poco/Event.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <thread>

using namespace tarvo;
using namespace tarvo::kernel;
using test::ScriptedLayer;

namespace {

const std::vector<std::uint8_t> kGroupWrite = {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81};

/// A stack over two scripted layers, started, with its sent and received telegrams counted.
class StackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each added layer goes on top of the previous one, so the link layer comes first.
        stack.addLayer(link);
        stack.addLayer(transport);
        // Connected before start so that no sent signal can be missed.
        txConnection = stack.getPacketSignalTx().connect([this](std::shared_ptr<connector::Packet>) { ++sentSignals; });
        stack.start();
    }
    void TearDown() override
    {
        stack.stop();
        // sentSignals is declared after stack and therefore destroyed before it, so the slot that
        // counts into it is disconnected here, while both still exist.
        txConnection.disconnect();
    }

    /// Sends one good telegram and waits until its sent signal has been delivered, so that
    /// every earlier signal has been delivered too.
    void flushSentSignals()
    {
        // The count is taken before sending because the signal may arrive before or after send
        // returns.
        const int before = sentSignals;
        stack.send(test::knxPacket(kGroupWrite));
        ASSERT_TRUE(test::eventually([&] { return sentSignals > before; }));
    }

    std::shared_ptr<ScriptedLayer> link = std::make_shared<ScriptedLayer>("Link Layer");
    std::shared_ptr<ScriptedLayer> transport = std::make_shared<ScriptedLayer>("Transport Layer");
    ProtocolStack stack;
    boost::signals2::connection txConnection;
    // Atomic because the slot may increment it while the test thread is polling.
    std::atomic<int> sentSignals{0};
};

// Returns the code of the Poco exception that send throws, or 0 when it returns normally. An
// exception whose own code is 0 would look like success, so the stack has to give failures a code.
int codeOfSend(ProtocolStack& stack, std::shared_ptr<connector::Packet> packet)
{
    try
    {
        stack.send(std::move(packet));
    }
    catch (const Poco::Exception& e)
    {
        return e.code();
    }
    return 0;
}

} // namespace

TEST(ProtocolStackLifecycleTest, StartWithoutLayersFails)
{
    ProtocolStack stack;
    EXPECT_EQ(stack.getDescription(), "ProtocolStack");
    EXPECT_THROW(stack.start(), NoLayersDefinedException);
    EXPECT_FALSE(stack.isRunning());
    // EXPECT_THROW swallows the exception, so start is called again to read its code. The failed
    // first start has left the stack not running, and the second fails in the same way.
    try
    {
        stack.start();
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.code(), 0x3007);
    }
    EXPECT_THROW(stack.addLayer(nullptr), Poco::NullPointerException);
}

TEST(ProtocolStackLifecycleTest, LayersStartBottomFirstAndStopUnlinksThem)
{
    ProtocolStack stack;
    auto bottom = std::make_shared<ScriptedLayer>("Link Layer");
    auto top = std::make_shared<ScriptedLayer>("Transport Layer");
    stack.addLayer(bottom);
    stack.addLayer(top);
    EXPECT_EQ(bottom->getUp(), top);
    EXPECT_EQ(&top->getProtocolStack(), &stack);
    stack.start();
    EXPECT_TRUE(stack.isRunning());
    EXPECT_EQ(bottom->started, 1);
    // The same address may be added twice without an error, and stop forgets it along with the
    // layers.
    stack.addConnection(0x1101);
    stack.addConnection(0x1101);
    EXPECT_TRUE(stack.isConnected(0x1101));
    stack.stop();
    EXPECT_FALSE(stack.isRunning());
    EXPECT_FALSE(stack.isConnected(0x1101));
    // Stop drops the layers, so they have to be added again before another start. The test's own
    // shared pointers keep both objects alive for the checks that follow.
    EXPECT_EQ(stack.getLayerCount(), 0u);
    EXPECT_EQ(top->stopped, 1);
    EXPECT_THROW(bottom->getUp(), Poco::NullPointerException);
    EXPECT_THROW(top->getDown(), Poco::NullPointerException);
}

TEST(ProtocolStackLifecycleTest, AWaitForTheRemovalOfAConnectionEndsWithTheNextRemovalOrTheStop)
{
    const struct
    {
        const char* what;
        /// What another thread does 50 ms into the wait; nothing when empty.
        std::function<void(ProtocolStack&)> end;
        // The result expected from waitForRemoval: true when the wait was ended, false when it ran
        // into its timeout.
        bool ended;
    } cases[] = {
        // Held no more since the count was taken: every removal counts.
        {"the address is removed", [](ProtocolStack& s) { s.removeConnection(0x1101); }, true},
        {"another address is removed", [](ProtocolStack& s) { s.removeConnection(0x1102); }, false},
        {"the stack stops", [](ProtocolStack& s) { s.stop(); }, true},
        {"nothing happens", nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProtocolStack stack;
        stack.addLayer(std::make_shared<ScriptedLayer>("Link Layer"));
        stack.start();
        stack.addConnection(0x1101);
        stack.removeConnection(0x1101);
        // The count is taken before waiting, so a removal that happens between the two calls is
        // not lost. Here it is 1, from the removal just made, and the wait with timeout 0 returns
        // false because nothing has been removed since.
        const std::uint64_t removals = stack.getRemovalCount(0x1101);
        EXPECT_EQ(removals, 1u);
        EXPECT_FALSE(stack.waitForRemoval(0x1101, removals, 0));
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (c.end)
                c.end(stack);
        });
        // The two cases that expect false spend the whole second here; the others end about 50 ms
        // into the wait.
        EXPECT_EQ(stack.waitForRemoval(0x1101, removals, 1000), c.ended);
        other.join();
        // The stop case expects a higher count too, so a stop looks like a removal to whoever
        // compares counts.
        EXPECT_EQ(stack.getRemovalCount(0x1101) > removals, c.ended);
        // For the case that has already stopped the stack this is a second stop, which has to be
        // accepted.
        stack.stop();
    }
}

TEST_F(StackFixture, SentTelegramRunsDownAndIsReportedAsSent)
{
    stack.send(test::knxPacket(kGroupWrite));
    // The counters can be read at once because send returns after the layers have run. The signal
    // comes separately and is polled for.
    EXPECT_EQ(transport->transmitted, 1);
    EXPECT_EQ(link->transmitted, 1);
    EXPECT_TRUE(test::eventually([&] { return sentSignals == 1; }));
}

TEST_F(StackFixture, NonKnxPacketIsRefusedAndNotQueued)
{
    EXPECT_EQ(codeOfSend(stack, std::make_shared<connector::Packet>(std::vector<std::uint8_t>{1, 2})), 0x3008);
    EXPECT_THROW(stack.send(std::make_shared<connector::Packet>()), PacketException);
    EXPECT_EQ(transport->transmitted, 0);
}

// An Ignored error ends the pass at the layer that sets it, yet the sender sees a normal return.
// Only the first telegram is ignored: the handler runs with the counter already at 1 for it and at
// 2 for the flushing telegram. The final count of 1 therefore belongs to the flushing telegram
// alone.
TEST_F(StackFixture, IgnoredTelegramReturnsNormallyAndIsNotReportedAsSent)
{
    transport->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& p) {
        if (transport->transmitted == 1)
            p->setError(KernelErrorCodes::Ignored, *transport);
    };
    EXPECT_NO_THROW(stack.send(test::knxPacket(kGroupWrite)));
    EXPECT_EQ(link->transmitted, 0);
    flushSentSignals();
    EXPECT_EQ(sentSignals, 1);
}

TEST_F(StackFixture, LayerErrorReachesTheSenderWithOwnerAndText)
{
    transport->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& p) {
        p->setError(KernelErrorCodes::Disconnected, "", *transport);
    };
    try
    {
        stack.send(test::knxPacket(kGroupWrite));
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.code(), 0x3004);
        // The text is put together from the owner stored on the packet and the error, so the
        // sender can tell which layer refused.
        EXPECT_EQ(e.message(), "Layer: Transport Layer Error: Disconnected");
    }
}

// The exception has code 0, which codeOfSend would report as success if it reached the sender
// unchanged. It arrives as 0x3000.
TEST_F(StackFixture, FailureWithoutCodeInALayerIsNotTakenForSuccess)
{
    link->onTransmit = [](const auto&) { throw Poco::TimeoutException("interface silent"); };
    EXPECT_EQ(codeOfSend(stack, test::knxPacket(kGroupWrite)), 0x3000);
}

// The good telegram is put in last, so once it comes out the consumed one and the timer event have
// been dealt with and the empty queues prove that neither was delivered. The timer event passes
// the transport layer too, which makes its count 3, but it carries no telegram for a queue.
TEST_F(StackFixture, ReceivedTelegramReachesEveryQueueUnlessALayerConsumedIt)
{
    connector::PacketNotificationQueue privateQueue;
    stack.addQueue(&privateQueue);
    // waitReceive reads the stack's own queue, which is switched on here; privateQueue gets its
    // telegrams independently of it.
    stack.enableRxQueue(true);
    transport->onReceive = [](const std::shared_ptr<ProtocolPacket>& p) {
        // The second byte tells the two telegrams apart: 0x01 is consumed here, 0x00 goes on.
        if (p->getTelegramBuffer()[1] == 0x01)
            p->setError(KernelErrorCodes::Ignored, "", "Transport Layer");
    };
    auto consumed = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
    consumed->setKnxPacket(test::knxPacket({0x29, 0x01}));
    auto good = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
    good->setKnxPacket(test::knxPacket({0x29, 0x00}));
    auto timer = std::make_shared<ProtocolPacket>(ProtocolPacket::TimerEvent, 0x1101, ProtocolPacket::Receive);
    stack.addToQueue(consumed);
    stack.addToQueue(timer);
    stack.addToQueue(good);

    auto item = privateQueue.wait(2000);
    ASSERT_TRUE(item);
    // Shared pointers are compared, so both queues must hand out the same packet object and not a
    // copy.
    EXPECT_EQ(item->getPacket(), good->getKnxPacket());
    auto fromRx = stack.waitReceive(2000);
    EXPECT_EQ(fromRx, good->getKnxPacket());
    EXPECT_TRUE(privateQueue.empty());
    EXPECT_EQ(stack.rxQueueSize(), 0u);
    EXPECT_EQ(transport->received, 3);
    // The stack was given a plain pointer to a local variable. The queue dies at the end of this
    // body, before TearDown stops the stack, so it has to be removed here.
    stack.removeQueue(&privateQueue);
    flushSentSignals();
    EXPECT_EQ(sentSignals, 1);
}

namespace {

/// A started stack whose link layer holds the first telegram it transmits until `gate` is set
/// (5 s at the most); `entered` is set once it holds it. The stack goes first.
struct HeldFirstTelegram
{
    HeldFirstTelegram()
    {
        layer->onTransmit = [this](const auto&) {
            if (layer->transmitted == 1)
            {
                entered.set();
                // If a test leaves early without setting the gate, the timeout makes this wait
                // throw, which fails the telegram and frees the worker.
                gate.wait(5000);
            }
        };
        stack.addLayer(layer);
        stack.start();
    }

    Poco::Event entered;
    Poco::Event gate;
    std::shared_ptr<ScriptedLayer> layer = std::make_shared<ScriptedLayer>("Link Layer");
    // Declared last and so destroyed first: until it is gone, the layer's handler may still use
    // the events above.
    ProtocolStack stack;
};

} // namespace

// The first telegram sits in the layer, the second is given 50 ms to queue behind it, and stop
// gets another 50 ms before the gate opens. The gate is a plain Poco event that takes no notice of
// cancellation, so stop has to wait for the running pass, which then ends well and gives its
// sender 0. The second sender gets 0x3000 and its telegram does not reach the layer.
TEST(ProtocolStackStopTest, StopReleasesQueuedSendersAndRefusesLaterOnes)
{
    HeldFirstTelegram held;
    ProtocolStack& stack = held.stack;
    Poco::Event& entered = held.entered;
    Poco::Event& gate = held.gate;
    const auto& layer = held.layer;

    auto first = std::async(std::launch::async, [&] { return codeOfSend(stack, test::knxPacket(kGroupWrite)); });
    ASSERT_TRUE(entered.tryWait(2000));
    auto second = std::async(std::launch::async, [&] { return codeOfSend(stack, test::knxPacket(kGroupWrite)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stop runs on its own thread because it blocks until the held pass ends, and this thread has
    // to open the gate.
    auto stopping = std::async(std::launch::async, [&] { stack.stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.set();

    ASSERT_EQ(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(first.get(), 0);
    // Queued behind the running telegram, or refused outright if it came after stop: an
    // error either way, never a hang.
    EXPECT_EQ(second.get(), 0x3000);
    EXPECT_EQ(layer->transmitted, 1);
    EXPECT_EQ(codeOfSend(stack, test::knxPacket(kGroupWrite)), 0x3000);
}

namespace {

/// A layer whose first transmit waits up to 10 s for a packet on a private queue of a queue
/// connector that never receives one, as a port waits for an acknowledgement from a server that
/// does not answer; it records whether that wait was cancelled, which fails the telegram.
struct PortWaitLayer
{
    PortWaitLayer()
    {
        layer->onTransmit = [this](const auto&) {
            // Later telegrams return at once, so a test can show that the stack still works after
            // the cancelled one.
            if (layer->transmitted != 1)
                return;
            connector::ScopedQueueConnectorRxQueue queue(silent);
            waiting.set();
            const auto started = std::chrono::steady_clock::now();
            try
            {
                queue.waitReceive(10000);
            }
            catch (const utility::WaitCancelledException&)
            {
                // The plain duration is stored before the atomic flag, so a thread that has seen
                // the flag true may read it.
                waited = std::chrono::steady_clock::now() - started;
                cancelled = true;
                // Rethrown so that the telegram fails; swallowed here, the wait would let it count
                // as sent.
                throw;
            }
        };
    }

    connector::QueueConnector silent;
    std::shared_ptr<ScriptedLayer> layer = std::make_shared<ScriptedLayer>("Link Layer");
    Poco::Event waiting;
    std::atomic<bool> cancelled{false};
    std::chrono::steady_clock::duration waited{};
};

} // namespace

TEST(ProtocolStackCancelTest, StopEndsAPassBlockedInAPortsWaitAndLetsTheLayersGoOnlyAfterIt)
{
    PortWaitLayer port;
    ProtocolStack stack;
    stack.addLayer(port.layer);
    stack.start();
    auto sender = std::async(std::launch::async, [&] { return codeOfSend(stack, test::knxPacket(kGroupWrite)); });
    // Stopping earlier could catch the telegram before it reached the layer, and no port's wait
    // would be tested.
    ASSERT_TRUE(port.waiting.tryWait(2000));

    const auto started = std::chrono::steady_clock::now();
    stack.stop();
    // The layer would wait 10 s by itself, so returning within 2 s shows that stop cancelled the
    // wait instead of sitting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(port.cancelled);
    EXPECT_LT(port.waited, std::chrono::seconds(2));
    // The layer stopped after the pass had left it.
    EXPECT_EQ(port.layer->stopped, 1);
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_NE(sender.get(), 0);
}

TEST(ProtocolStackCancelTest, ASenderThatGivesUpEndsThePassOfItsTelegramAndTheStackGoesOn)
{
    PortWaitLayer port;
    ProtocolStack stack;
    stack.addLayer(port.layer);
    stack.start();
    std::atomic<bool> giveUp{false};
    // The stack calls this while the sender waits. Its exception ends the wait and reaches the
    // caller of sendCancellable unchanged.
    const auto check = [&] {
        if (giveUp)
            throw Poco::IllegalStateException("given up");
    };
    auto sender = std::async(std::launch::async, [&] {
        try
        {
            stack.sendCancellable(test::knxPacket(kGroupWrite), check);
        }
        catch (const Poco::IllegalStateException&)
        {
            return true;
        }
        return false;
    });
    ASSERT_TRUE(port.waiting.tryWait(2000));
    giveUp = true;
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    // The pass ends on another thread, possibly after the sender has already returned, so the flag
    // is polled.
    EXPECT_TRUE(test::eventually([&] { return port.cancelled.load(); }));
    // The next telegram runs as usual, its waits not cancelled.
    EXPECT_EQ(codeOfSend(stack, test::knxPacket(kGroupWrite)), 0);
    EXPECT_EQ(port.layer->transmitted, 2);
    stack.stop();
}

TEST(ProtocolStackCancelTest, AnAbandonedTelegramIsNotRunAndAPostedOneDoesNotWait)
{
    HeldFirstTelegram held;
    ProtocolStack& stack = held.stack;
    Poco::Event& entered = held.entered;
    Poco::Event& gate = held.gate;
    const auto& layer = held.layer;
    auto first = std::async(std::launch::async, [&] { return codeOfSend(stack, test::knxPacket(kGroupWrite)); });
    ASSERT_TRUE(entered.tryWait(2000));

    // Queued behind the first, given up before its turn.
    std::atomic<bool> giveUp{false};
    auto second = std::async(std::launch::async, [&] {
        return test::outcomeOf([&] {
                   stack.sendCancellable(test::knxPacket(kGroupWrite), [&] {
                       if (giveUp)
                           throw Poco::IllegalStateException("given up", 77);
                   });
               })
            .code;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    giveUp = true;
    ASSERT_EQ(second.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    // Code 77 belongs to the exception thrown by the check, which shows that the stack does not
    // replace it with a code of its own.
    EXPECT_EQ(second.get(), 77);
    // A posted telegram returns at once while the worker is still held.
    const auto posting = std::chrono::steady_clock::now();
    stack.post(test::knxPacket(kGroupWrite));
    EXPECT_LT(std::chrono::steady_clock::now() - posting, std::chrono::milliseconds(500));
    gate.set();
    EXPECT_EQ(first.get(), 0);
    // The abandoned one is passed over; the posted one runs.
    EXPECT_TRUE(test::eventually([&] { return layer->transmitted == 2; }));
    EXPECT_EQ(codeOfSend(stack, test::knxPacket(kGroupWrite)), 0);
    // The held, the posted and this last telegram make three; had the abandoned one been run,
    // there would be four.
    EXPECT_EQ(layer->transmitted, 3);
    stack.stop();
    // A post does not wait for a result, but after stop it is still refused with an exception
    // instead of being dropped silently.
    EXPECT_EQ(test::outcomeOf([&] { stack.post(test::knxPacket(kGroupWrite)); }).code, 0x3000);
}
