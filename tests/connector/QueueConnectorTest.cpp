/*
 * Tests QueueConnector and its private receive queues through two small subclasses that stand in
 * for devices. Received packets pass through routeRx into the connector's own queue, if it is
 * switched on, and into any ScopedQueueConnectorRxQueue, before signal handlers see them. Sent
 * packets go to txImpl, on the caller's thread or on a transmit worker once one is started.
 * Because the workers call the subclass's overrides, each subclass stops them in its own
 * destructor, before its members are gone.
 */
#include "ConnectorTestSupport.h"
#include "support/Eventually.h"

#include "connector/ConnectorNotificationHandler.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/QueueConnector.h"
#include "connector/ScopedQueueConnectorRxQueue.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <deque>

using namespace tarvo;
using connector::Packet;
using connector::QueueConnector;
using connector::ScopedQueueConnectorRxQueue;

namespace {

/// A device on the other side of the connector: rxImpl takes what the test feeds in,
/// txImpl records what is sent and where.
class TestPort : public QueueConnector
{
public:
    // With the synchronous handler, signal handlers run inside routeRx, so a test can look at the
    // queue from within a slot.
    explicit TestPort(bool synchronous = false)
    {
        if (synchronous)
            setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
    }
    // Must run here and not in the base destructor: by then this class's members are destroyed and
    // rxImpl and txImpl no longer lead to its overrides.
    ~TestPort() override { stopWorkers(); }

    void feed(std::shared_ptr<Packet> packet)
    {
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(std::move(packet));
    }

    // Returns a copy, since the transmit worker may append while the test reads.
    std::vector<std::shared_ptr<Packet>> sentPackets() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }

    // The hooks are plain functions without a lock, so a test sets them before it starts the
    // worker that calls them.
    std::function<void(const std::shared_ptr<Packet>&)> onTx;
    std::function<void()> onRx;
    std::atomic<bool> deviceOpen{false};
    std::atomic<int> rxCycles{0};
    // Written by the workers under the mutex; tests read the two ids through the locking getters
    // further down.
    std::thread::id rxThread;
    std::thread::id txThread;

protected:
    void openImpl() override
    {
        // Set before the receive worker starts, so the worker does not find the device closed.
        deviceOpen = true;
        startRxThread(0);
    }
    bool isOpenImpl() const override { return deviceOpen; }
    void closeImpl() override
    {
        // The base class closes first, so the device still counts as open until that is done.
        QueueConnector::closeImpl();
        deviceOpen = false;
    }
    // One cycle of the receive worker. It takes at most one packet, then runs the hook and routes
    // the packet with the lock released, so that neither can deadlock on this mutex by calling
    // back into the port.
    void rxImpl() override
    {
        ++rxCycles;
        std::shared_ptr<Packet> packet;
        {
            std::lock_guard<std::mutex> lock(mutex);
            rxThread = std::this_thread::get_id();
            if (!incoming.empty())
            {
                packet = incoming.front();
                incoming.pop_front();
            }
        }
        if (onRx)
            onRx();
        if (packet)
            routeRx(packet);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void txImpl(std::shared_ptr<Packet> packet) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            txThread = std::this_thread::get_id();
        }
        // If the hook throws, the packet is not recorded as sent. Tests use this to play a failing
        // device.
        if (onTx)
            onTx(packet);
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back(packet);
    }

public:
    std::thread::id lastRxThread() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return rxThread;
    }
    std::thread::id lastTxThread() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return txThread;
    }

private:
    // Mutable because the const getters lock it too.
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<Packet>> incoming;
    std::vector<std::shared_ptr<Packet>> sent;
};

/// A device whose read waits (up to 5 s) until the connector's receive interrupt wakes it.
class BlockingReadPort : public QueueConnector
{
public:
    BlockingReadPort()
    {
        // Counts the interrupts and sets the event, which stays set if the read has not begun to
        // wait yet, so the wake-up is not lost.
        setRxInterrupt([this] {
            ++interrupts;
            wake.set();
        });
    }
    ~BlockingReadPort() override { stopWorkers(); }

    std::atomic<int> reads{0};
    std::atomic<int> interrupts{0};
    std::atomic<bool> woken{false};

protected:
    void rxImpl() override
    {
        ++reads;
        // Stays false if the wait runs into its limit, which tells a read that was woken from one
        // that timed out.
        if (wake.tryWait(5000))
            woken = true;
    }

private:
    // The worker waits on this event, so the destructor has to stop the worker before the event is
    // destroyed.
    Poco::Event wake;
};

} // namespace

TEST(QueueConnector, NothingIsQueuedWhileTheReceiveQueueIsOff)
{
    QueueConnector c;
    c.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(c.rxQueueSize(), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(c.waitReceive(100), Poco::TimeoutException);
    // 5 ms below the requested 100 ms, to allow for the coarseness of the wait.
    EXPECT_GE(tarvo::test::elapsedMs(start), 95);
}

TEST(QueueConnector, SwitchingTheReceiveQueueOnTwiceQueuesOnce)
{
    QueueConnector c;
    c.enableRxQueue(true);
    c.enableRxQueue(true);
    c.routeRx(tarvo::test::makePacket({1}));
    // A null packet is not queued, so the size of 1 shows both this and that the second switch-on
    // added no second entry.
    c.routeRx(nullptr);
    EXPECT_EQ(c.rxQueueSize(), 1u);
    EXPECT_EQ(c.waitReceive(10)->getBuffer(), std::vector<uint8_t>{1});
}

TEST(QueueConnector, AConditionalReadLeavesARefusedPacketFirst)
{
    QueueConnector c;
    c.enableRxQueue(true);
    c.routeRx(tarvo::test::makePacket({1, 2, 3}));
    c.routeRx(tarvo::test::makePacket({4}));
    // Builds a condition that accepts packets of at most the given size, like a reader with a
    // buffer of that many octets.
    const auto fits = [](std::size_t room) { return [room](const Packet& p) { return p.size() <= room; }; };

    // The first packet has 3 octets and room is 2. A refusal gives null without a timeout and
    // leaves both packets in place and in order.
    EXPECT_EQ(c.waitReceiveIf(100, fits(2)), nullptr);
    EXPECT_EQ(c.rxQueueSize(), 2u);
    EXPECT_EQ(c.waitReceiveIf(100, fits(3))->getBuffer(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(c.waitReceiveIf(100, fits(1))->getBuffer(), std::vector<uint8_t>{4});
    const auto start = std::chrono::steady_clock::now();
    // The queue is empty now, so there is nothing to refuse: the call waits its full time and
    // throws.
    EXPECT_THROW(c.waitReceiveIf(100, fits(9)), Poco::TimeoutException);
    EXPECT_GE(tarvo::test::elapsedMs(start), 95);
}

TEST(QueueConnector, ConcurrentConditionalReadersTakeEveryPacketOnce)
{
    // Small enough for the queue's default limit of 255 and for the one octet that carries the
    // packet's number, so no packet is dropped and the numbers are distinct.
    constexpr int Packets = 200;
    QueueConnector c;
    c.enableRxQueue(true);
    std::atomic<int> taken{0};
    std::vector<int> seen(Packets, 0);
    std::mutex seenMutex;
    const auto reader = [&] {
        // Limits the passes to 800, so that a lost packet makes the checks fail instead of keeping
        // the readers in the loop for good.
        for (int pass = 0; pass < 4 * Packets && taken.load() < Packets; ++pass)
        {
            try
            {
                // Odd packets are refused by the first try of each reader and taken by the second.
                auto packet = c.waitReceiveIf(50, [](const Packet& p) { return p.getBuffer()[0] % 2 == 0; });
                if (!packet)
                    packet = c.waitReceiveIf(0, [](const Packet&) { return true; });
                if (!packet)
                    continue;
                std::lock_guard<std::mutex> lock(seenMutex);
                ++seen[packet->getBuffer()[0]];
                ++taken;
            }
            catch (const Poco::TimeoutException&)
            {
            }
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int i = 0; i < Packets; ++i)
        c.routeRx(tarvo::test::makePacket({static_cast<uint8_t>(i)}));
    first.join();
    second.join();
    EXPECT_EQ(taken.load(), Packets);
    // A 0 would mean a lost packet and a 2 one that was handed to both readers.
    EXPECT_EQ(seen, std::vector<int>(Packets, 1));
}

TEST(QueueConnector, The256thPacketIsDroppedAndCounted)
{
    QueueConnector c;
    c.enableRxQueue(true);
    for (int i = 0; i < 256; ++i)
        c.routeRx(tarvo::test::makePacket({uint8_t(i), uint8_t(i >> 8)}));
    EXPECT_EQ(c.rxQueueSize(), 255u);
    EXPECT_TRUE(c.isRxQueueFull());
    EXPECT_EQ(c.getDroppedPacketCount(), 1u);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(c.waitReceive(0)->getBuffer(), (std::vector<uint8_t>{uint8_t(i), 0}));
    EXPECT_EQ(c.rxQueueSize(), 0u);
}

TEST(QueueConnector, QueueLimitZeroBlocksAndNegativeLifts)
{
    QueueConnector c;
    c.enableRxQueue(true);
    // With a limit of 0 the queue counts as full even while it is empty, and the packet is
    // refused.
    c.setMaxQueueItems(0);
    c.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(c.rxQueueSize(), 0u);
    EXPECT_TRUE(c.isRxQueueFull());
    c.setMaxQueueItems(-1);
    // 300 packets are more than the default limit of 255, so they fit only because the negative
    // value removed it.
    for (int i = 0; i < 300; ++i)
        c.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(c.rxQueueSize(), 300u);
    EXPECT_FALSE(c.isRxQueueFull());
}

TEST(QueueConnector, PrivateQueueReceivesWhileTheReceiveQueueIsOff)
{
    QueueConnector c;
    {
        ScopedQueueConnectorRxQueue queue(c);
        c.routeRx(tarvo::test::makePacket({7}));
        EXPECT_EQ(queue.size(), 1u);
        EXPECT_EQ(c.rxQueueSize(), 0u);
        EXPECT_EQ(queue.waitReceive(0)->getBuffer(), std::vector<uint8_t>{7});
        // A wait of 0 on an empty queue throws a timeout and does not return null.
        EXPECT_THROW(queue.waitReceive(0), Poco::TimeoutException);
    }
    // The private queue is gone by now; routing must still work and fill the connector's own
    // queue.
    c.enableRxQueue(true);
    c.routeRx(tarvo::test::makePacket({8}));
    EXPECT_EQ(c.rxQueueSize(), 1u);
}

TEST(QueueConnector, AFullPrivateQueueDoesNotStopTheOthers)
{
    QueueConnector c;
    c.enableRxQueue(true);
    // The limit holds for the private queue as well as for the connector's own.
    c.setMaxQueueItems(1);
    ScopedQueueConnectorRxQueue queue(c);
    c.routeRx(tarvo::test::makePacket({1}));
    queue.waitReceive(0);
    c.clearRx();
    c.routeRx(tarvo::test::makePacket({2}));
    c.routeRx(tarvo::test::makePacket({3}));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(c.rxQueueSize(), 1u);
    // Packet 1 was taken from both queues, packet 2 fills both, and packet 3 is refused by both.
    // Each refusal counts, hence 2 for a single packet.
    EXPECT_EQ(c.getDroppedPacketCount(), 2u);
}

TEST(QueueConnector, QueueReadersHoldThePacketBeforeAnySignalHandlerRuns)
{
    TestPort port(true); // synchronous handler: the slot runs inside routeRx
    ScopedQueueConnectorRxQueue queue(port);
    // Would stay 0 if the slot ran before the packet was queued, and a handler that reads the
    // queue would find it empty.
    std::size_t queuedWhenSignalled = 0;
    boost::signals2::scoped_connection slot =
        port.getPacketSignalRx().connect([&](auto) { queuedWhenSignalled = queue.size(); });
    port.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(queuedWhenSignalled, 1u);
}

TEST(QueueConnector, SendWithoutTransmitQueueCallsTxImplOnTheCallerAndLogsFailures)
{
    TestPort port;
    tarvo::test::LogCapture log({"tarvo.connector.QueueConnector"});
    port.send(tarvo::test::makePacket({1}));
    EXPECT_EQ(port.sentPackets().size(), 1u);
    EXPECT_EQ(port.lastTxThread(), std::this_thread::get_id());
    port.onTx = [](const auto&) { throw Poco::IOException("write failed"); };
    // Without a transmit worker the failure reaches the sender and is also logged, once.
    EXPECT_THROW(port.send(tarvo::test::makePacket({2})), Poco::IOException);
    EXPECT_EQ(log.count("I/O error: write failed"), 1u);
}

TEST(QueueConnector, TransmitWorkerSendsInOrderAndSurvivesAFailure)
{
    TestPort port;
    tarvo::test::LogCapture log({"tarvo.connector.QueueConnector"});
    port.onTx = [](const std::shared_ptr<Packet>& packet) {
        if (packet->getBuffer() == std::vector<uint8_t>{2})
            throw Poco::IOException("second refused");
    };
    port.startTxThread(0);
    EXPECT_TRUE(port.isTxQueueEnabled());
    for (uint8_t i = 1; i <= 3; ++i)
        port.send(tarvo::test::makePacket({i}));
    // Two, not three: packet 2 throws in the hook and is not recorded, and the worker must go on
    // to packet 3.
    ASSERT_TRUE(tarvo::test::eventually([&] { return port.sentPackets().size() == 2; }));
    EXPECT_EQ(port.sentPackets()[0]->getBuffer(), std::vector<uint8_t>{1});
    EXPECT_EQ(port.sentPackets()[1]->getBuffer(), std::vector<uint8_t>{3});
    EXPECT_NE(port.lastTxThread(), std::this_thread::get_id());
    EXPECT_EQ(log.count("txImpl (thread) failed: I/O error: second refused"), 1u);
    const auto start = std::chrono::steady_clock::now();
    port.stopTxThread();
    // The worker is idle with an empty queue here, so the bound measures how soon a waiting worker
    // ends.
    EXPECT_LT(tarvo::test::elapsedMs(start), 900);
    EXPECT_FALSE(port.isTxQueueEnabled());
    // With the worker gone, the packet is sent on this thread, so it can be checked at once
    // without polling.
    port.send(tarvo::test::makePacket({4}));
    EXPECT_EQ(port.sentPackets().size(), 3u);
}

TEST(QueueConnector, WaitQueueRefusesANullQueue)
{
    QueueConnector c;
    tarvo::test::LogCapture log({"tarvo.connector.QueueConnector"});
    // Written out instead of EXPECT_THROW so that the message can be checked too; FAIL covers the
    // case where nothing is thrown.
    try
    {
        c.waitQueue(nullptr, 10, false);
        FAIL();
    }
    catch (const Poco::NullPointerException& e)
    {
        EXPECT_EQ(e.message(), "NotificationQueue");
    }
    EXPECT_EQ(log.count("Precondition Failed: NotificationQueue is null"), 1u);
}

TEST(QueueConnector, ReceiveWorkerRoutesOnItsOwnThreadAndPacketsSurviveAReopen)
{
    TestPort port;
    tarvo::test::SignalRecorder recorder(port);
    port.enableRxQueue(true);
    port.open();
    port.feed(tarvo::test::makePacket({1}));
    port.feed(tarvo::test::makePacket({2}));
    ASSERT_TRUE(tarvo::test::eventually([&] { return port.rxQueueSize() == 2; }));
    ASSERT_TRUE(tarvo::test::eventually([&] { return recorder.received().size() == 2; }));
    port.close();
    EXPECT_FALSE(port.getRxCallbackThread().isRunning());
    port.open();
    // Both packets arrived before the close. Closing must not clear the queue, and the order must
    // hold after the reopen.
    EXPECT_EQ(port.receive()->getBuffer(), std::vector<uint8_t>{1});
    EXPECT_EQ(port.receive()->getBuffer(), std::vector<uint8_t>{2});
    // The reopened receive worker keeps writing it: read it under the port's lock.
    const std::thread::id rxThread = port.lastRxThread();
    EXPECT_NE(rxThread, std::this_thread::get_id());
    // Signals run on the notification worker, neither on the receive worker nor here.
    for (auto id : recorder.threads())
    {
        EXPECT_NE(id, rxThread);
        EXPECT_NE(id, std::this_thread::get_id());
    }
    port.close();
}

TEST(QueueConnector, CloseFromTheReceiveWorkerDoesNotJoinItself)
{
    TestPort port;
    std::atomic<bool> closed{false};
    port.onRx = [&] {
        // The exchange lets just the first cycle close the port, even if further cycles follow.
        if (!closed.exchange(true))
            port.close();
    };
    port.open();
    ASSERT_TRUE(tarvo::test::eventually([&] { return !port.isOpen(); }));
    // Polled separately, because a close made on the worker cannot join it: the worker ends after
    // its current cycle returns, possibly later than the port reads as closed.
    ASSERT_TRUE(tarvo::test::eventually([&] { return !port.getRxCallbackThread().isRunning(); }));
    const int cycles = port.rxCycles;
    // About ten idle cycles of 2 ms, enough for a worker that is still running to raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(port.rxCycles, cycles);
}

TEST(QueueConnector, StopWorkersInTheSubclassDestructorEndsTheReceiveWorker)
{
    // Declared outside the port's scope, since it is read after the port is destroyed.
    std::atomic<int> cycles{0};
    {
        TestPort port;
        port.onRx = [&] { ++cycles; };
        port.open();
        ASSERT_TRUE(tarvo::test::eventually([&] { return cycles > 2; }));
    }
    const int after = cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(cycles, after);
}

TEST(QueueConnector, StoppingTheReceiveWorkerWakesAReadThatWaits)
{
    // The interrupt runs once the stop is requested, so the read ends by it, not by its limit.
    BlockingReadPort port;
    port.startRxThread(0);
    // The count goes up just before the wait, so the stop may come slightly ahead of it; the event
    // then is already set and the read returns at once.
    ASSERT_TRUE(tarvo::test::eventually([&] { return port.reads > 0; }));
    port.stopRxThread();
    EXPECT_EQ(port.interrupts, 1);
    EXPECT_TRUE(port.woken);
    EXPECT_FALSE(port.getRxCallbackThread().isRunning());
    // A stopped worker is not interrupted again.
    port.stopRxThread();
    EXPECT_EQ(port.interrupts, 1);
}
