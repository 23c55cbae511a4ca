/*
 * Checks how a connector hands packets, events and queue levels to signal slots through an
 * asynchronous handler with a queue and a worker, a synchronous handler, and one that posts to an
 * I/O service. Where the queue itself is examined, the flag is set through the base class, so
 * nothing takes items behind the test's back. The other asynchronous tests switch signals on,
 * route, and switch them off, relying on disableSignals to return after what was queued has been
 * delivered. Slots that call back into their connector, or block, are covered with time limits
 * that turn a deadlock or a long stall into a failure.
 */
#include "ConnectorTestSupport.h"

#include "support/Eventually.h"
#include "support/SyncConnector.h"

#include "connector/AsyncConnectorNotificationHandler.h"
#include "connector/ConnectorNotificationHandler.h"
#include "connector/IOServiceConnectorNotificationHandler.h"
#include "connector/PacketNotification.h"
#include "system/Service.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

using namespace tarvo;
using connector::AsyncConnectorNotificationHandler;
using connector::Connector;
using connector::PacketNotification;
using test::SyncConnector;

namespace {

/// Drives the asynchronous handler's passes on the test thread: the flag is on, the
/// worker never runs.
class HandlerPasses : public ::testing::Test
{
protected:
    // The cast to a reference throws std::bad_cast if the connector's default handler is of
    // another type, so a changed default fails here at once.
    HandlerPasses()
        : handler(dynamic_cast<AsyncConnectorNotificationHandler&>(connector.getNotificationHandler()))
        , recorder(connector)
    {
        // The qualified name bypasses virtual dispatch: the base version sets the flag, and the
        // asynchronous override does not run.
        handler.ConnectorNotificationHandler::enableSignals(true);
    }

    // Each packet holds its own index as its single byte, so a test can tell the order of
    // delivery; indexes stay distinct up to 256 packets.
    void queuePackets(int count)
    {
        for (int i = 0; i < count; ++i)
            handler.enqueue(std::make_shared<PacketNotification>(tarvo::test::makePacket({uint8_t(i)}), 0));
    }

    // Declared first because the reference and the recorder below are both initialised from it,
    // and so it is also destroyed last.
    Connector connector;
    AsyncConnectorNotificationHandler& handler;
    tarvo::test::SignalRecorder recorder;
};

} // namespace

// One pass takes 25 notifications, so the queue goes 60, 35, 10, 0. A level is reported with its
// predecessor when the size falls to a multiple of 25: 50 in the first pass, 25 in the second (35
// to 10) and 0 in the third.
TEST_F(HandlerPasses, SixtyQueuedNotificationsReportTheLevelOnTheWayDown)
{
    queuePackets(60);
    handler.onThreadCallback();
    EXPECT_EQ(handler.queueSize(), 35u);
    EXPECT_EQ(recorder.levels(), (std::vector<std::pair<int, int>>{{50, 0}}));
    handler.onThreadCallback();
    EXPECT_EQ(handler.queueSize(), 10u);
    handler.onThreadCallback();
    EXPECT_EQ(handler.queueSize(), 0u);
    EXPECT_EQ(recorder.levels(), (std::vector<std::pair<int, int>>{{50, 0}, {25, 50}, {0, 25}}));
    EXPECT_EQ(recorder.received().size(), 60u);
    EXPECT_EQ(recorder.received().front()->getBuffer(), std::vector<uint8_t>{0});
    EXPECT_EQ(recorder.received().back()->getBuffer(), std::vector<uint8_t>{59});
}

// Three notifications stay under the first level of 25, so even reaching an empty queue is not
// reported: a 0 follows only on a level reported before.
TEST_F(HandlerPasses, ASmallBacklogReportsNoLevel)
{
    queuePackets(3);
    handler.onThreadCallback();
    EXPECT_EQ(handler.queueSize(), 0u);
    EXPECT_TRUE(recorder.levels().empty());
    EXPECT_EQ(recorder.received().size(), 3u);
}

// The notification whose slot throws is already off the queue and is not retried. Of 5 queued, 2
// are taken in the first pass and 3 remain; the next pass delivers those, which brings the calls
// to 5.
TEST_F(HandlerPasses, ASlotExceptionEndsThePassAndIsLogged)
{
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"});
    int calls = 0;
    boost::signals2::scoped_connection thrower = connector.getPacketSignalRx().connect([&](auto) {
        // True for the second call alone, so the later pass runs through without an exception.
        if (++calls == 2)
            throw Poco::IOException("slot failed");
    });
    queuePackets(5);
    handler.onThreadCallback();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(handler.queueSize(), 3u);
    EXPECT_EQ(log.count("onSignal: I/O error: slot failed"), 1u);
    handler.onThreadCallback();
    EXPECT_EQ(calls, 5);
}

// Signals are not switched on here. The recorder is connected, so an empty queue comes from the
// flag and not from a lack of listeners.
TEST(AsyncNotificationHandler, SignalsOffDropsWithoutQueueing)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    auto& handler = dynamic_cast<AsyncConnectorNotificationHandler&>(c.getNotificationHandler());
    c.routeRx(tarvo::test::makePacket({1}));
    c.routeEvent(7);
    EXPECT_EQ(handler.queueSize(), 0u);
    EXPECT_TRUE(recorder.received().empty());
}

// The result is read straight after disableSignals with no polling, so the test holds only if that
// call waits for the worker to deliver all ten.
TEST(AsyncNotificationHandler, SignalsOffDeliversEverythingQueuedOnTheWorkerFirst)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    c.enableSignals(true);
    for (int i = 0; i < 10; ++i)
        c.routeRx(tarvo::test::makePacket({uint8_t(i)}));
    c.disableSignals();
    const auto received = recorder.received();
    ASSERT_EQ(received.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(received[i]->getBuffer(), std::vector<uint8_t>{uint8_t(i)});
    // Delivery must stay on the worker even for items still queued when the switch-off began;
    // draining them on the calling thread would fail here.
    for (auto id : recorder.threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

// Each round needs a working worker again after the previous round stopped it. An event lost or
// left over in any round would change the list 100, 101, 102.
TEST(AsyncNotificationHandler, SignalsCanBeSwitchedOnAndOffRepeatedly)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    for (int round = 0; round < 3; ++round)
    {
        c.enableSignals(true);
        c.routeEvent(100 + round);
        c.disableSignals();
    }
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{100, 101, 102}));
}

// Here disableSignals runs on the worker itself, which cannot wait for its own end. It clears the
// flag and returns, and the worker stays until another thread switches signals off.
TEST(AsyncNotificationHandler, ASlotMaySwitchOffItsOwnConnector)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    std::atomic<bool> bothRouted{false};
    boost::signals2::scoped_connection selfOff = c.getEventSignal().connect([&](unsigned long event) {
        if (event == 1)
        {
            // Holds the worker inside event 1 until event 2 is in the queue. Without this the flag
            // could go off first, and event 2 would be dropped instead of delivered.
            tarvo::test::eventually([&] { return bothRouted.load(); });
            c.disableSignals();
        }
    });
    c.enableSignals(true);
    c.routeEvent(1);
    c.routeEvent(2);
    bothRouted = true;
    // Event 2 is delivered after the slot for event 1 has returned, so once both are recorded the
    // flag is already off.
    ASSERT_TRUE(tarvo::test::eventually([&] { return recorder.events().size() == 2; }));
    EXPECT_FALSE(c.areSignalsEnabled());
    // Queued before the switch: still delivered. Routed after it: dropped.
    c.routeEvent(3);
    const auto start = std::chrono::steady_clock::now();
    c.disableSignals(); // stops the worker that kept idling
    EXPECT_LT(tarvo::test::elapsedMs(start), 1500);
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{1, 2}));
    // Switching on after such a switch-off must start delivery afresh: 4 arrives, and the dropped
    // 3 does not reappear.
    c.enableSignals(true);
    c.routeEvent(4);
    c.disableSignals();
    EXPECT_EQ(recorder.events(), (std::vector<unsigned long>{1, 2, 4}));
}

// The close runs on the worker, inside the slot, so open may return before it is finished. The
// test therefore polls for the fourth event before it asks whether the connector is open.
TEST(AsyncNotificationHandler, CloseFromASlotDoesNotHang)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    boost::signals2::scoped_connection closer = c.getEventSignal().connect([&](unsigned long event) {
        if (event == Connector::EventOpened)
            c.close();
    });
    c.open();
    ASSERT_TRUE(tarvo::test::eventually([&] { return recorder.events(false).size() == 4; }));
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
    EXPECT_FALSE(c.isOpen());
}

// If open or close held the connector mutex while waiting for the worker, the slot's isOpen call
// would block and the switch-off would run into its give-up time. The limit of 900 ms and the
// absent log message rule that out.
TEST(AsyncNotificationHandler, SlotsMayAskTheConnectorWhileItOpensAndCloses)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"});
    std::vector<bool> answers;
    boost::signals2::scoped_connection asker = c.getEventSignal().connect([&](unsigned long event) {
        // Property events are left out so that the answers match the four events compared below.
        if (event != Connector::EventPropertyModified)
            answers.push_back(c.isOpen()); // takes the connector mutex
    });
    const auto start = std::chrono::steady_clock::now();
    c.open();
    c.close();
    EXPECT_LT(tarvo::test::elapsedMs(start), 900);
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
    EXPECT_EQ(answers.size(), 4u);
    EXPECT_EQ(log.count("made no progress"), 0u);
}

// The slot waits for a mutex that the caller of disableSignals holds, so neither could go on if
// the call waited without limit. It must give up, log this once and return.
TEST(AsyncNotificationHandler, SignalsOffGivesUpOnASlotThatIsBlocked)
{
    Connector c;
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"});
    std::mutex held;
    std::atomic<bool> entered{false};
    std::atomic<bool> slotDone{false};
    boost::signals2::scoped_connection blocker = c.getEventSignal().connect([&](unsigned long) {
        entered = true;
        std::lock_guard<std::mutex> lock(held); // the caller of disableSignals holds it
        slotDone = true;
    });
    c.enableSignals(true);
    {
        // Held across disableSignals and released at the end of this block; only then can the slot
        // finish.
        std::lock_guard<std::mutex> lock(held);
        c.routeEvent(9);
        // Makes sure the worker is inside the slot before the switch-off starts, so that it really
        // meets a blocked slot.
        ASSERT_TRUE(tarvo::test::eventually([&] { return entered.load(); }));
        const auto start = std::chrono::steady_clock::now();
        c.disableSignals();
        EXPECT_LT(tarvo::test::elapsedMs(start), 4000);
    }
    EXPECT_TRUE(tarvo::test::eventually([&] { return slotDone.load(); }));
    EXPECT_EQ(log.count("made no progress"), 1u);
}

// The value is set through the connector and read back from its handler, which shows that 0 was
// raised to 1 on the way.
TEST(AsyncNotificationHandler, QueueTriggerBelowOneIsTakenAsOne)
{
    Connector c;
    c.setQueueSignalTrigger(0);
    EXPECT_EQ(c.getNotificationHandler().getQueueSignalTrigger(), 1);
}

// The flag is off and the slots still run, before routeRx returns. For a received packet the
// general signal, with direction 0, comes before the receive signal.
TEST(SyncNotificationHandler, EmitsOnTheCallingThreadWhateverItsFlag)
{
    SyncConnector c;
    std::vector<std::string> order;
    std::thread::id thread;
    boost::signals2::scoped_connection a =
        c.getPacketSignal().connect([&](auto, int direction) { order.push_back("packet " + std::to_string(direction)); });
    boost::signals2::scoped_connection b = c.getPacketSignalRx().connect([&](auto) {
        order.push_back("rx");
        thread = std::this_thread::get_id();
    });
    EXPECT_FALSE(c.areSignalsEnabled());
    c.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(order, (std::vector<std::string>{"packet 0", "rx"}));
    EXPECT_EQ(thread, std::this_thread::get_id());
}

// Routing only posts a task: events stay empty until poll runs the ready tasks on the calling
// thread.
TEST(IOServiceNotificationHandler, EmitsOnTheThreadThatRunsTheService)
{
    auto service = std::make_shared<system::Service>();
    class IoConnector : public Connector
    {
    public:
        explicit IoConnector(std::shared_ptr<system::Service> service)
        {
            // Replaces the default handler during construction, before anything is routed.
            setNotificationHandler(
                std::make_unique<connector::IOServiceConnectorNotificationHandler>(*this, std::move(service)));
        }
    };
    std::vector<unsigned long> events;
    {
        IoConnector c(service);
        boost::signals2::scoped_connection slot =
            c.getEventSignal().connect([&](unsigned long event) { events.push_back(event); });
        c.routeEvent(5);
        c.routeEvent(6);
        EXPECT_TRUE(events.empty());
        service->getService().poll();
        EXPECT_EQ(events, (std::vector<unsigned long>{5, 6}));
        // Left unpolled on purpose, so that its task is still pending when the connector is
        // destroyed at the end of the block.
        c.routeEvent(7);
    }
    // The connector is gone: its last task runs and does nothing.
    service->getService().poll();
    EXPECT_EQ(events, (std::vector<unsigned long>{5, 6}));
}

TEST(AsyncNotificationHandler, WhatNoSlotWouldSeeIsNotQueued)
{
    // The handler's passes run on the test thread here: what is queued stays queued.
    struct Row
    {
        const char* listener;
        std::function<boost::signals2::connection(Connector&)> connect;
        // The general packet signal covers both directions, hence 2, while the one-way signals
        // count 1. A queue level listener needs all 3 queued, since the level depends on the
        // queue's length.
        std::size_t queued; // of one received packet, one sent packet and one event
    };
    const std::vector<Row> rows = {
        {"none", [](Connector&) { return boost::signals2::connection(); }, 0},
        {"packet", [](Connector& c) { return c.getPacketSignal().connect([](auto, int) {}); }, 2},
        {"received", [](Connector& c) { return c.getPacketSignalRx().connect([](auto) {}); }, 1},
        {"sent", [](Connector& c) { return c.getPacketSignalTx().connect([](auto) {}); }, 1},
        {"event", [](Connector& c) { return c.getEventSignal().connect([](unsigned long) {}); }, 1},
        {"queue level", [](Connector& c) { return c.getQueueSignal().connect([](int, int) {}); }, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.listener);
        Connector c;
        auto& handler = dynamic_cast<AsyncConnectorNotificationHandler&>(c.getNotificationHandler());
        handler.ConnectorNotificationHandler::enableSignals(true);
        // Has to be a named variable: a scoped connection disconnects when destroyed, and a
        // discarded one would leave the connector without its listener.
        const boost::signals2::scoped_connection slot = row.connect(c);
        handler.routeRx(tarvo::test::makePacket({1}));
        handler.routeTx(tarvo::test::makePacket({2}));
        handler.routeEvent(7);
        EXPECT_EQ(handler.queueSize(), row.queued);
        handler.ConnectorNotificationHandler::enableSignals(false);
    }
}
