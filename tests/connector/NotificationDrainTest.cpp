/*
 * Exercises the worker that delivers a connector's events when delivery is blocked, held, switched
 * off or waited for from within a slot. Slots run on that worker, so one blocking slot stalls
 * everything queued behind it, and the tests use this to build a known backlog. They then check
 * that accepted events still arrive, in order, and whether a stall warning was logged. Several
 * tests wait until the slot has been entered before they route more events, as otherwise the
 * backlog would depend on timing.
 */
#include "ConnectorTestSupport.h"

#include "support/Eventually.h"
#include "support/LogCapture.h"

#include "connector/AsyncConnectorNotificationHandler.h"
#include "connector/Connector.h"
#include "connector/DeferredDelivery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace notification_drain_test {

using tarvo::connector::AsyncConnectorNotificationHandler;
using tarvo::connector::Connector;
using tarvo::connector::DeferredDelivery;
using Wait = AsyncConnectorNotificationHandler::Wait;

AsyncConnectorNotificationHandler& handlerOf(Connector& connector)
{
    // A cast to a reference throws on a handler of another type, so a test ends there instead of
    // going on with a null pointer.
    return dynamic_cast<AsyncConnectorNotificationHandler&>(connector.getNotificationHandler());
}

/// A slot that blocks on the event until the test lets it go (bounded: 10 s at most).
class BlockingSlot
{
public:
    BlockingSlot(Connector& connector, unsigned long event)
        : _connection(connector.getEventSignal().connect([this, event](unsigned long routed) {
            if (routed != event)
                return;
            // Set before blocking, so that a test can tell that the worker is inside this slot.
            _entered = true;
            tarvo::test::eventually([this] { return _released.load(); }, 10000);
        }))
    {
    }
    ~BlockingSlot() { release(); }

    bool entered() const { return _entered.load(); }
    void release() { _released = true; }

private:
    std::atomic<bool> _entered{false};
    std::atomic<bool> _released{false};
    // Declared after the flags, so they are initialized before the slot can run.
    boost::signals2::scoped_connection _connection;
};

/// The number of stall warnings in the capture.
std::size_t stalls(const tarvo::test::LogCapture& log)
{
    return log.count("made no progress");
}


TEST(NotificationDrainSlow, AWaitUntilDeliveredOutlastsAStalledSlotAndDeliversEverything)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"}, Poco::Message::PRIO_WARNING);
    BlockingSlot slot(c, 9);
    auto& handler = handlerOf(c);
    c.enableSignals(true);
    c.routeEvent(9);
    ASSERT_TRUE(tarvo::test::eventually([&] { return slot.entered(); }));
    c.routeEvent(3);
    c.routeEvent(4);
    // Refuses new events without waiting for the old ones. 3 and 4 were accepted earlier and must
    // still arrive.
    handler.switchOff();
    // On its own thread, because settle blocks until the slot is released and the test thread has
    // to do that.
    auto settled = std::async(std::launch::async, [&] { return handler.settle(Wait::UntilDelivered); });
    // Past the stall limit the wait warns and goes on waiting.
    ASSERT_TRUE(tarvo::test::eventually([&] { return stalls(log) >= 1; }, 5000));
    // A zero timeout merely polls: the wait must still be going on after the warning.
    EXPECT_EQ(settled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    slot.release();
    ASSERT_EQ(settled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(settled.get());
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{9, 3, 4}));
    EXPECT_EQ(handler.queueSize(), 0u);
}

TEST(NotificationDrainSlow, ASwitchOffThatGivesUpDropsNothing)
{
    // The slot needs the lock the caller of disableSignals holds: the switch-off gives up, and
    // the worker, left running, delivers the rest once the slot can go on.
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"}, Poco::Message::PRIO_WARNING);
    std::mutex held;
    std::atomic<bool> entered{false};
    boost::signals2::scoped_connection blocker = c.getEventSignal().connect([&](unsigned long event) {
        if (event != 9)
            return;
        // Set before the lock is tried. The test holds that lock, so the worker stays stuck on
        // event 9 while 10 and 11 queue up.
        entered = true;
        std::lock_guard<std::mutex> lock(held);
    });
    c.enableSignals(true);
    {
        std::lock_guard<std::mutex> lock(held);
        c.routeEvent(9);
        ASSERT_TRUE(tarvo::test::eventually([&] { return entered.load(); }));
        c.routeEvent(10);
        c.routeEvent(11);
        // Can return here only by giving up, since the worker needs the lock held by this thread.
        // The one warning comes from that.
        c.disableSignals();
        EXPECT_EQ(stalls(log), 1u);
    }
    // Polled, because the signals are already off and the worker catches up on its own once the
    // lock is free.
    EXPECT_TRUE(tarvo::test::eventually([&] { return recorder.events().size() == 3; }));
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{9, 10, 11}));
    // Switched on again, the worker that kept running takes the new ones; the next switch-off
    // stops it.
    c.enableSignals(true);
    c.routeEvent(12);
    c.disableSignals();
    // Event 12 counts here, since events() keeps property events by default.
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{9, 10, 11, 12}));
    // Still the one warning from before: the second switch-off found a worker that could move.
    EXPECT_EQ(stalls(log), 1u);
}

TEST(NotificationDrain, WhenDeliveredRunsRightAfterWhatWasAccepted)
{
    Connector c;
    std::mutex orderMutex;
    std::vector<unsigned long> order;
    const auto note = [&](unsigned long value) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(value);
    };
    const auto noted = [&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        return order;
    };
    // Connected before the blocking slot, so event 1 is noted before the worker gets stuck on it.
    boost::signals2::scoped_connection recorder = c.getEventSignal().connect([&](unsigned long event) { note(event); });
    BlockingSlot slot(c, 1);
    auto& handler = handlerOf(c);

    // Nothing on its way: the action runs at once, on the calling thread.
    std::thread::id ranOn;
    handler.whenDelivered([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    c.enableSignals(true);
    c.routeEvent(1);
    ASSERT_TRUE(tarvo::test::eventually([&] { return slot.entered(); }));
    c.routeEvent(2);
    std::atomic<bool> ran{false};
    handler.whenDelivered([&] {
        // A marker in the same list as the events. No event 0 is routed here, so its position
        // shows when the action ran.
        note(0);
        ranOn = std::this_thread::get_id();
        ran = true;
    });
    // Accepted after the action was registered, so it must come after the marker: 1, 2, 0, 3.
    c.routeEvent(3);
    EXPECT_FALSE(ran.load());
    slot.release();
    ASSERT_TRUE(tarvo::test::eventually([&] { return noted().size() == 4; }));
    EXPECT_EQ(noted(), (std::vector<unsigned long>{1, 2, 0, 3}));
    // ranOn is a plain variable. It is read after event 3 was noted, which follows the end of the
    // action, and the lock in noted makes the write visible here.
    EXPECT_NE(ranOn, std::this_thread::get_id());
    c.disableSignals();
}

TEST(NotificationDrain, AHeldWorkerDeliversNothingUntilResumed)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    auto& handler = handlerOf(c);
    c.enableSignals(true);
    // Held before anything is routed, so the worker cannot take the first event early.
    handler.hold();
    c.routeEvent(1);
    c.routeEvent(2);
    // Longer than one empty wait of the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * AsyncConnectorNotificationHandler::EmptyWaitMilliseconds));
    EXPECT_TRUE(recorder.events().empty());
    // Held events stay in the queue and are not dropped.
    EXPECT_EQ(handler.queueSize(), 2u);
    handler.resume();
    EXPECT_TRUE(tarvo::test::eventually([&] { return recorder.events().size() == 2; }));
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{1, 2}));
    c.disableSignals();
}

TEST(NotificationDrain, TwoSlotsThatCloseEachOthersConnectorBothReturnAndBothGetTheirEvents)
{
    // Each slot closes the other connector, waiting as a caller without a lock does; each
    // worker then waits for the other. The second wait is not made, and its events follow.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"}, Poco::Message::PRIO_WARNING);
        Connector connectors[2];
        tarvo::test::SignalRecorder recorders[2] = {tarvo::test::SignalRecorder(connectors[0]),
                                                    tarvo::test::SignalRecorder(connectors[1])};
        std::atomic<int> inside{0};
        std::atomic<int> returned{0};
        std::vector<boost::signals2::scoped_connection> closers;
        for (int i = 0; i < 2; ++i)
        {
            // Captured by value below, since this pointer ends with the loop pass while the slot
            // lives on. The counters are captured by reference and outlive it.
            Connector* other = &connectors[1 - i];
            closers.emplace_back(connectors[i].getEventSignal().connect([other, &inside, &returned](unsigned long event) {
                // Acting on this one event keeps the closing events from starting another close.
                if (event != Connector::EventOpened)
                    return;
                ++inside;
                // Neither slot goes on until both workers are inside one. Otherwise the first
                // close could finish before the second began, and no mutual wait would arise.
                tarvo::test::eventually([&] { return inside.load() == 2; });
                DeferredDelivery delivery;
                delivery.cover(*other);
                other->close();
                delivery.deliver();
                ++returned;
            }));
        }
        // The opens need two threads: each waits for its own slot, which in turn waits for the
        // slot of the other connector.
        std::thread second([&] { connectors[1].open(); });
        connectors[0].open();
        second.join();
        ASSERT_TRUE(tarvo::test::eventually([&] { return returned.load() == 2; }, 5000));
        for (auto& recorder : recorders)
        {
            // Polled, because the slot whose wait was left out returns before the other
            // connector's closing events are through.
            EXPECT_TRUE(tarvo::test::eventually([&] { return recorder.events(false).size() == 4; }));
            EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
        }
        // The mutual wait has to be recognized at once. Sitting it out until the stall limit would
        // log a warning.
        EXPECT_EQ(stalls(log), 0u);
    }
}

TEST(NotificationDrain, ADeliveryThatCannotWaitRunsItsFunctionAfterTheEvents)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    // -1 means that the function has not run; 0 and 1 record the flag it was given.
    std::atomic<int> late{-1};
    std::atomic<std::size_t> eventsAtThen{0};
    std::atomic<bool> returned{false};
    boost::signals2::scoped_connection closer = c.getEventSignal().connect([&](unsigned long event) {
        if (event != Connector::EventOpened)
            return;
        // On the connector's own worker: events 3 and 4 can only follow this slot.
        DeferredDelivery delivery;
        delivery.cover(c);
        c.close();
        // Returns to the slot without waiting, and the function runs later with isLate set. By
        // then the slot is gone, so the function uses locals of the test and none of the slot's.
        delivery.deliver([&](bool isLate) {
            eventsAtThen = recorder.events(false).size();
            // Written after the event count, so a test that sees late change also sees the count.
            late = isLate ? 1 : 0;
        });
        returned = true;
    });
    c.open();
    ASSERT_TRUE(tarvo::test::eventually([&] { return late.load() != -1; }));
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(late.load(), 1);
    // All four events were recorded when the function ran, so it came after event 4, not merely
    // after the slot.
    EXPECT_EQ(eventsAtThen.load(), 4u);
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
}

} // namespace notification_drain_test
