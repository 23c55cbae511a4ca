/*
 * Pins down what a connector shows to its users: default properties and their metadata, the open
 * and close sequence, recorded errors, the semaphore, copying and packet stamping. Event tests
 * attach a SignalRecorder, act with the signals on, and then compare the recorded list. Delivery
 * happens on a worker thread, so a list is read after a call that waits for it: open, close,
 * disableSignals or a deferred delivery. An open routes events 1 and 2, a close 3 and 4, and a
 * failed open 1 and 0.
 */
#include "ConnectorTestSupport.h"

#include "connector/ConnectorNotificationHandler.h"
#include "connector/DeferredDelivery.h"
#include "connector/PacketFactory.h"
#include "connector/ScopedConnectorSemaphore.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace tarvo;
using connector::Connector;
using utility::PropertyMeta;

namespace {

/// A connector whose open can be made to fail.
class TestConnector : public Connector
{
public:
    // Read at each open, so a test can let one attempt fail and the next succeed on the same
    // connector.
    std::atomic<bool> failOpen{false};
    std::atomic<int> reinitialized{0};

protected:
    void openImpl() override
    {
        if (failOpen)
            throw Poco::IOException("device gone");
    }
    void reinitializeAfterResetImpl() override { ++reinitialized; }
};

} // namespace

TEST(Connector, NewConnectorHoldsThreeInvisibleDefaultProperties)
{
    Connector c;
    std::vector<std::string> keys;
    c.keys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"last_error_code", "last_error_message", "port.type"}));
    EXPECT_EQ(c.getConnectorType(), "Connector");
    EXPECT_EQ(c.getLastErrorCode(), 0u);
    EXPECT_EQ(c.getLastErrorMessage(), "");
    // Hidden and read-only are separate: port.type may be written although, like the two error
    // properties, it is not visible.
    EXPECT_FALSE(PropertyMeta::isReadOnly(c, Connector::PortType));
    EXPECT_TRUE(PropertyMeta::isReadOnly(c, Connector::LastErrorCode));
    EXPECT_TRUE(PropertyMeta::isReadOnly(c, Connector::LastErrorMessage));
    for (const auto& key : keys)
        EXPECT_FALSE(PropertyMeta::isVisible(c, key)) << key;
    EXPECT_EQ(c.getPropertyDescription(Connector::LastErrorCode), "Last Error Code");
    // A key without a description falls back to the key itself.
    EXPECT_EQ(c.getPropertyDescription("no.such.key"), "no.such.key");
    EXPECT_EQ(c.getState(), Connector::Closed);
}

TEST(Connector, WritePropertyRefusesReadOnlyKeysAndRoutesEvent12OtherWise)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    c.enableSignals(true);
    try
    {
        c.writeProperty(Connector::LastErrorCode, 5u);
        FAIL() << "read-only key written";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "The property last_error_code is read only");
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(c.getLastErrorCode(), 0u);
    c.writeProperty(Connector::PortType, std::string("Port"));
    // Switching off waits for the queued events, so the recorder is complete when it is read
    // below.
    c.disableSignals();
    // One event for two writes: the refused one threw before routing anything.
    EXPECT_EQ(recorder.events(), std::vector<unsigned long>{Connector::EventPropertyModified});
}

TEST(Connector, EveryPropertyWriteRoutesEvent12)
{
    // Named values are copied and temporaries taken over: both go through the connector's
    // override and route the event.
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    c.enableSignals(true);
    // A named const value takes the copying path, whereas the literal 2 below becomes a temporary.
    const Poco::Dynamic::Var named = 1;
    c.setProperty("named", named);
    c.setProperty("temporary", 2);
    c.disableSignals();
    EXPECT_EQ(recorder.events(),
              (std::vector<unsigned long>{Connector::EventPropertyModified, Connector::EventPropertyModified}));
    EXPECT_EQ(c.getProperty("temporary").convert<int>(), 2);
}

TEST(Connector, OpenTwiceRaisesOpeningAndOpenedOnceAndCloseOnClosedDoesNothing)
{
    TestConnector c;
    tarvo::test::SignalRecorder recorder(c);
    // Closing a connector that was not opened must leave the signals off.
    c.close();
    EXPECT_FALSE(c.areSignalsEnabled());
    c.open();
    // Without the early return of a second open the list below would read 1, 2, 1, 2.
    c.open();
    // Delivered before open returned.
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2}));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.getState(), Connector::Open);
    c.close();
    EXPECT_EQ(c.getState(), Connector::Closed);
    EXPECT_FALSE(c.areSignalsEnabled());
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
}

TEST(Connector, FailingOpenRecordsTheErrorRethrowsItsTypeAndRestoresTheSignals)
{
    TestConnector c;
    tarvo::test::SignalRecorder recorder(c);
    tarvo::test::LogCapture log({"tarvo.connector.Connector"});
    c.failOpen = true;
    EXPECT_THROW(c.open(), Poco::IOException);
    // Switching the signals back off delivered events 1 and 0 before open returned.
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 0}));
    EXPECT_FALSE(c.areSignalsEnabled());
    EXPECT_EQ(c.getLastErrorCode(), 1u); // the code of an I/O error is 0
    EXPECT_EQ(c.getLastErrorMessage(), "I/O error: device gone");
    EXPECT_FALSE(c.isOpen());
    // The state stays at Opening after a failure and does not go back to Closed, so isOpen is the
    // call that tells whether the open succeeded.
    EXPECT_EQ(c.getState(), Connector::Opening);
    EXPECT_EQ(log.count("Open failed: I/O error: device gone"), 1u);

    // No close is needed before the next attempt. Clearing the recorder lets the second sequence
    // be compared from its first event.
    recorder.clear();
    c.failOpen = false;
    c.open();
    EXPECT_TRUE(c.isOpen());
    c.close();
    EXPECT_EQ(recorder.events(false), (std::vector<unsigned long>{1, 2, 3, 4}));
}

TEST(Connector, ADeferredDeliveryWaitsForTheEventsBehindTheCallersLock)
{
    // The slot needs the lock the caller holds while it opens and closes: made under the lock,
    // the waits for events 1 and 2, 3 and 4 would stall on the slot.
    TestConnector c;
    tarvo::test::SignalRecorder recorder(c);
    tarvo::test::LogCapture log({"tarvo.connector.ConnectorNotificationHandler"}, Poco::Message::PRIO_WARNING);
    std::mutex callersLock;
    // This slot takes the lock on every event, so the worker cannot get past the first one while
    // the test holds it.
    boost::signals2::scoped_connection needsTheLock =
        c.getEventSignal().connect([&](unsigned long) { std::lock_guard<std::mutex> lock(callersLock); });
    const struct
    {
        void (Connector::*step)();
        // The recorder is not cleared between the steps, so the list for close also holds the two
        // events of open.
        std::vector<unsigned long> delivered;
    } steps[]{{&Connector::open, {1, 2}}, {&Connector::close, {1, 2, 3, 4}}};
    for (const auto& step : steps)
    {
        // Declared outside the locked block, because deliver has to run after the lock is
        // released.
        connector::DeferredDelivery delivery;
        {
            std::lock_guard<std::mutex> lock(callersLock);
            // Covering comes before the step, since it is what makes open or close leave out its
            // own wait. The repeated cover checks that naming a connector twice does no harm.
            delivery.cover(c);
            delivery.cover(c);
            (c.*step.step)();
        }
        delivery.deliver();
        EXPECT_EQ(recorder.events(false), step.delivered);
    }
    EXPECT_FALSE(c.areSignalsEnabled());
    // This text belongs to the stall warning. A count of zero shows that no wait was attempted
    // under the lock.
    EXPECT_EQ(log.count("made no progress"), 0u);
    // Without a delivery, or once it delivered, they wait at once again.
    c.open();
    // Four events from the loop plus two from this open, read without polling because open waited
    // for them itself.
    EXPECT_EQ(recorder.events(false).size(), 6u);
    c.close();
}

TEST(Connector, ErrorWithCodeZeroIsRecordedAsOne)
{
    Connector c;
    // raiseError both records the exception and throws it. A Poco exception built without a code
    // has code 0, which is stored as 1 so that it differs from the 0 of a connector without an
    // error.
    EXPECT_THROW(c.raiseError(Poco::Exception("plain")), Poco::Exception);
    EXPECT_EQ(c.getLastErrorCode(), 1u);
    EXPECT_EQ(c.getLastErrorMessage(), "Exception: plain");
}

TEST(Connector, FailingOpenKeepsSignalsThatWereAlreadyOn)
{
    TestConnector c;
    c.enableSignals(true);
    c.failOpen = true;
    EXPECT_THROW(c.open(), Poco::IOException);
    // The failed open restores the earlier setting, which was on here, instead of simply switching
    // off.
    EXPECT_TRUE(c.areSignalsEnabled());
}

TEST(Connector, KeepSignalsEnabledLeavesSignalsOnAfterClose)
{
    TestConnector c;
    c.keepSignalsEnabled(true);
    c.open();
    c.close();
    EXPECT_TRUE(c.areSignalsEnabled());
}

TEST(Connector, NestedBlockersRouteExactlyOneEvent12WhenTheOuterEnds)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    c.enableSignals(true);
    {
        Connector::PropertyModifiedSignalBlocker outer(c);
        c.setProperty("a", 1);
        {
            Connector::PropertyModifiedSignalBlocker inner(c);
            c.setProperty("b", 2);
        }
        // The inner blocker has ended, but the outer one still holds events back. The writes to a,
        // b and c therefore end in a single event when the outer one goes.
        c.setProperty("c", 3);
        EXPECT_TRUE(c.arePropertyModifiedSignalBlocked());
    }
    EXPECT_FALSE(c.arePropertyModifiedSignalBlocked());
    c.disableSignals();
    EXPECT_EQ(recorder.events(), std::vector<unsigned long>{Connector::EventPropertyModified});
}

TEST(Connector, ReinitializeAfterResetRunsOnlyWhenOpen)
{
    TestConnector c;
    tarvo::test::LogCapture log({"tarvo.connector.Connector"});
    // On a closed connector the call returns without running the hook and without logging.
    c.reinitializeAfterReset();
    EXPECT_EQ(c.reinitialized, 0);
    EXPECT_TRUE(log.texts().empty());
    c.open();
    c.reinitializeAfterReset();
    EXPECT_EQ(c.reinitialized, 1);
    EXPECT_EQ(log.count("reinitializeAfterReset"), 3u);
    c.close();
}

TEST(Connector, SemaphoreCountsFromOneUpToTen)
{
    Connector c;
    // The count starts at 1: this call takes it to 0, so the next two waits run out of time.
    EXPECT_TRUE(c.tryWaitSem(0));
    EXPECT_FALSE(c.tryWaitSem(10));
    EXPECT_THROW(c.waitSem(10), Poco::TimeoutException);
    for (int i = 0; i < 10; ++i)
        c.setSem();
    // The ten calls above raised the count from 0 to its maximum of 10. An eleventh is refused
    // with an exception and leaves the count at 10, as the loop below confirms.
    EXPECT_THROW(c.setSem(), Poco::SystemException);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(c.tryWaitSem(0));
    EXPECT_FALSE(c.tryWaitSem(0));
}

TEST(Connector, AScopedSemaphoreCountGoesBackHoweverTheScopeEnds)
{
    Connector c;
    {
        connector::ScopedConnectorSemaphore count(c);
        EXPECT_FALSE(c.tryWaitSem(0));
    }
    // The scope took the count from 1 to 0 and gave it back. This check takes it again, so setSem
    // below restores 1 for the next case.
    EXPECT_TRUE(c.tryWaitSem(0));
    c.setSem();
    try
    {
        connector::ScopedConnectorSemaphore count(c);
        throw Poco::IOException("send failed");
    }
    catch (const Poco::IOException&)
    {
    }
    EXPECT_TRUE(c.tryWaitSem(0));
    c.setSem();
    // A count given back by someone else meanwhile: the one more at the maximum is dropped.
    {
        connector::ScopedConnectorSemaphore count(c);
        // The scope holds the one count, so these calls go from 0 to 10. Giving its own back would
        // make 11; that failure must not escape from the destructor, and ten takes succeed
        // afterwards.
        for (int i = 0; i < 10; ++i)
            c.setSem();
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(c.tryWaitSem(0));
    EXPECT_FALSE(c.tryWaitSem(0));
}

TEST(Connector, CopyStartsClosedWithTheOthersPropertiesAndFactory)
{
    TestConnector source;
    source.setProperty("knx.setting", 7);
    source.open();
    // Copied from an open TestConnector into a plain Connector: the base part is taken over, but
    // neither the open state nor the enabled signals.
    Connector copy(source);
    EXPECT_FALSE(copy.isOpen());
    EXPECT_EQ(copy.getState(), Connector::Closed);
    EXPECT_EQ(copy.getProperty("knx.setting").convert<int>(), 7);
    EXPECT_EQ(copy.getPacketFactory(), source.getPacketFactory());
    EXPECT_FALSE(copy.areSignalsEnabled());
    source.close();
}

TEST(Connector, RoutedPacketIsStampedWithTheFirstConnectorsDescription)
{
    Connector c;
    auto packet = tarvo::test::makePacket({1, 2});
    packet->setConnectorDescription("");
    // An empty description is filled in with the connector's type. One that is already set is
    // kept, as the Transport case below shows, so a packet passed on through further connectors
    // still names the first.
    c.routeRx(packet);
    EXPECT_EQ(packet->getConnectorDescription(), "Connector");
    packet->setConnectorDescription("Transport");
    c.routeTx(packet);
    EXPECT_EQ(packet->getConnectorDescription(), "Transport");
}

TEST(Connector, SetPropertiesMergesWithoutEvents)
{
    Connector c;
    tarvo::test::SignalRecorder recorder(c);
    c.enableSignals(true);
    utility::PropertyCollection other;
    other.setProperty(Connector::PortType, std::string("Other"));
    // Unlike setProperty, the merge routes no event, so a listener does not learn of the new type
    // from event 12.
    c.setProperties(other);
    c.disableSignals();
    EXPECT_EQ(c.getConnectorType(), "Other");
    EXPECT_TRUE(recorder.events().empty());
}

TEST(Connector, ResetPropertiesRestoresTheDefaultsAndKeepsMetadata)
{
    Connector c;
    c.setProperty("knx.extra", 1);
    c.setProperty(Connector::PortType, std::string("Changed"));
    // The description is set before the reset to show that it outlives the removed key. The empty
    // fallback below would appear if it were lost.
    PropertyMeta::setDescription(c, "knx.extra", "Extra");
    c.resetProperties();
    EXPECT_FALSE(c.hasPropertyKey("knx.extra"));
    EXPECT_EQ(c.getConnectorType(), "Connector");
    EXPECT_EQ(PropertyMeta::getDescription(c, "knx.extra", ""), "Extra");
    std::set<std::string> persistent;
    c.getPersistentPropertyKeys(persistent);
    // The two error properties are defaults as well, but they are not among the persistent ones.
    EXPECT_EQ(persistent, std::set<std::string>{"port.type"});
}
