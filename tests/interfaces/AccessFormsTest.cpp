// Callers of the connector layer, the local device management and the USB port, written to
// the classes' published forms: each returned reference is taken as the type the form gives.

#include "access/core/AccessPort.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "access/ldm/LocalDeviceManagement.h"
#include "access/ldm/LocalDeviceManagementEmi1.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "access/ldm/LocalDeviceManager.h"
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortEnumerator.h"
#include "connector/AsyncConnectorNotificationHandler.h"
#include "connector/CallbackThread.h"
#include "connector/CallbackThreadManager.h"
#include "connector/Connector.h"
#include "connector/ConnectorNotificationHandler.h"
#include "connector/IOServiceConnectorNotificationHandler.h"
#include "connector/Packet.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/FakeHiddev.h"
#include "support/SimulatedBusPort.h"
#include "system/Service.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <boost/signals2/signal.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace access_forms {

using tarvo::access::KnxPort;
using tarvo::access::LocalDeviceManagement;
using tarvo::connector::Connector;
using tarvo::connector::ConnectorNotificationHandler;

// The handlers know the connector they emit for; the connector holds its five signals itself.
static_assert(std::is_same_v<decltype(std::declval<const ConnectorNotificationHandler&>().getConnector()), Connector&>);
// The combined signal passes an int beside the packet, the Rx and Tx signals pass the packet
// alone. The lambdas in SignalCounts have to follow these signatures.
static_assert(std::is_same_v<Connector::PacketSignal, boost::signals2::signal<void(std::shared_ptr<tarvo::connector::Packet>, int)>>);
static_assert(std::is_same_v<Connector::PacketSignalRxTx, boost::signals2::signal<void(std::shared_ptr<tarvo::connector::Packet>)>>);
static_assert(std::is_same_v<Connector::EventSignal, boost::signals2::signal<void(unsigned long)>>);
static_assert(std::is_same_v<Connector::QueueSignal, boost::signals2::signal<void(int, int)>>);
static_assert(std::is_constructible_v<tarvo::connector::AsyncConnectorNotificationHandler, Connector&>);
static_assert(
    std::is_constructible_v<tarvo::connector::IOServiceConnectorNotificationHandler, Connector&,
                            std::shared_ptr<tarvo::system::Service>>);

// A loop's signals are CallbackThread's own nested record.
static_assert(std::is_class_v<tarvo::connector::CallbackThread::Signals>);
static_assert(std::is_same_v<decltype(std::declval<tarvo::connector::CallbackThread&>().getSignals()),
                             tarvo::connector::CallbackThread::Signals&>);

// The local device management knows its port as the KNX port, which is an access port.
static_assert(std::is_same_v<decltype(std::declval<LocalDeviceManagement&>().getPort()), KnxPort&>);
// The const overload gives a const port, so a caller holding a const management gets no mutable
// access through it.
static_assert(std::is_same_v<decltype(std::declval<const LocalDeviceManagement&>().getPort()), const KnxPort&>);
static_assert(std::is_base_of_v<tarvo::access::AccessPort, KnxPort>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManager, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmiC, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmi1, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmi2, KnxPort&>);
// Asks whether a creator can be called with a port and its result converted to the shared pointer.
// The exact type of Creator stays open.
static_assert(std::is_invocable_r_v<std::shared_ptr<LocalDeviceManagement>, tarvo::access::LocalDeviceManager::Creator,
                                    KnxPort&>);

/// Counts what reaches a connector's five signals.
struct SignalCounts
{
    // Binds each signal to a reference of its published type first, so a getter returning another
    // type fails to compile. The slots capture this, so the object has to stay where it was built;
    // its atomic members already rule out copying and moving.
    explicit SignalCounts(Connector& connector)
    {
        Connector::PacketSignal& packets = connector.getPacketSignal();
        Connector::PacketSignalRxTx& received = connector.getPacketSignalRx();
        Connector::PacketSignalRxTx& sent = connector.getPacketSignalTx();
        Connector::EventSignal& events = connector.getEventSignal();
        Connector::QueueSignal& levels = connector.getQueueSignal();
        connections.emplace_back(packets.connect([this](std::shared_ptr<tarvo::connector::Packet>, int) { ++packet; }));
        connections.emplace_back(received.connect([this](std::shared_ptr<tarvo::connector::Packet>) { ++rx; }));
        connections.emplace_back(sent.connect([this](std::shared_ptr<tarvo::connector::Packet>) { ++tx; }));
        connections.emplace_back(events.connect([this](unsigned long e) { event = static_cast<long>(e); }));
        // Connecting is the whole check here: an (int, int) slot has to fit the queue signal.
        // Nothing is counted for it.
        connections.emplace_back(levels.connect([](int, int) {}));
    }

    // Atomic, so that a slot running on another thread may count while the test thread reads.
    std::atomic<int> packet{0};
    std::atomic<int> rx{0};
    std::atomic<int> tx{0};
    // Starts at -1, so that a delivered event 9 can be told from no event.
    std::atomic<long> event{-1};
    // Declared last and therefore destroyed first: the slots are disconnected before the counters
    // they write to end.
    std::vector<boost::signals2::scoped_connection> connections;
};

/// One notification handler kind: how it is made for a connector, and what lets it deliver
/// what was routed to it (nothing for the synchronous one).
struct HandlerKind
{
    const char* name;
    // Both arguments are passed for each kind; the synchronous and asynchronous makers ignore the
    // service.
    std::function<std::unique_ptr<ConnectorNotificationHandler>(Connector&, std::shared_ptr<tarvo::system::Service>)>
        make;
    // To be called after routing and before the counters are read, since the asynchronous and io
    // service kinds may still hold the notifications.
    std::function<void(ConnectorNotificationHandler&, tarvo::system::Service&)> deliver;
};

std::vector<HandlerKind> handlerKinds()
{
    return {
        {"synchronous",
         [](Connector& c, std::shared_ptr<tarvo::system::Service>) {
             return std::make_unique<ConnectorNotificationHandler>(c);
         },
         [](ConnectorNotificationHandler&, tarvo::system::Service&) {}},
        {"asynchronous",
         [](Connector& c, std::shared_ptr<tarvo::system::Service>) {
             auto handler = std::make_unique<tarvo::connector::AsyncConnectorNotificationHandler>(c);
             // Switched on before the handler is handed out, so that the later
             // enableSignals(false) in deliver has routed notifications to flush.
             handler->enableSignals(true);
             return handler;
         },
         // Switching off delivers everything routed before.
         [](ConnectorNotificationHandler& h, tarvo::system::Service&) { h.enableSignals(false); }},
        {"io service",
         [](Connector& c, std::shared_ptr<tarvo::system::Service> service) {
             return std::make_unique<tarvo::connector::IOServiceConnectorNotificationHandler>(c, std::move(service));
         },
         [](ConnectorNotificationHandler&, tarvo::system::Service& service) { service.poll(); }},
    };
}

} // namespace access_forms

// Runs the same three notifications through each handler kind. One received and one sent packet
// make the combined signal count 2, while the Rx and Tx signals count 1 each.
TEST(AccessForms, NotificationHandlersAreMadeForTheirConnectorAndEmitItsSignals)
{
    using namespace access_forms;
    for (const HandlerKind& kind : handlerKinds())
    {
        SCOPED_TRACE(kind.name);
        // The declaration order matters: the connector outlives the counters' connections and the
        // handler, both of which refer to it.
        Connector connector;
        SignalCounts counts(connector);
        auto service = std::make_shared<tarvo::system::Service>();
        std::unique_ptr<ConnectorNotificationHandler> handler = kind.make(connector, service);
        // Addresses are compared, so a handler that knew merely an equal connector would fail.
        Connector& known = handler->getConnector();
        EXPECT_EQ(&known, &connector);

        handler->routeRx(std::make_shared<tarvo::connector::Packet>(2));
        handler->routeTx(std::make_shared<tarvo::connector::Packet>(3));
        handler->routeEvent(9);
        kind.deliver(*handler, *service);

        EXPECT_EQ(counts.packet, 2);
        EXPECT_EQ(counts.rx, 1);
        EXPECT_EQ(counts.tx, 1);
        EXPECT_EQ(counts.event, 9);
        // The handler goes before its service is stopped, so nothing is routed into a stopped
        // service.
        handler.reset();
        service->stop(false);
    }
}

TEST(AccessForms, TheConnectorsOwnHandlerKnowsItsConnector)
{
    using namespace access_forms;
    Connector connector;
    const Connector& constant = connector;
    Connector& viaHandler = connector.getNotificationHandler().getConnector();
    Connector& viaConstHandler = constant.getNotificationHandler().getConnector();
    EXPECT_EQ(&viaHandler, &connector);
    EXPECT_EQ(&viaConstHandler, &connector);
    // The pointer form of dynamic_cast gives null for another kind, so this shows that a connector
    // starts out with the asynchronous handler.
    EXPECT_NE(dynamic_cast<const tarvo::connector::AsyncConnectorNotificationHandler*>(&constant.getNotificationHandler()),
              nullptr);
}

TEST(AccessForms, ACallbackThreadReportsThroughItsOwnSignals)
{
    // A callback that throws on its first cycle: one start, one exception, one stop.
    tarvo::connector::CallbackThread thread([] { throw Poco::Exception("first cycle"); }, 0, "forms");
    // The slots below are connected before manager.start(), because a start signal sent earlier
    // would be missed.
    tarvo::connector::CallbackThread::Signals& signals = thread.getSignals();
    std::atomic<int> started{0};
    std::atomic<int> failed{0};
    std::atomic<int> stopped{0};
    // The three connections are declared after the counters their slots capture by reference, so
    // they are cut before those counters end.
    boost::signals2::scoped_connection a = signals.startSignal.connect([&] { ++started; });
    boost::signals2::scoped_connection b = signals.exceptionSignal.connect([&](std::exception&) { ++failed; });
    boost::signals2::scoped_connection c = signals.stopSignal.connect([&] { ++stopped; });
    tarvo::connector::CallbackThreadManager manager(thread, false, true);
    manager.start();
    // Bounds the wait for the thread's end. The isStopped expectation after it fails if the thread
    // is still running then.
    thread.waitStopSync(5000);
    EXPECT_TRUE(thread.isStopped());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(stopped, 1);
    // Comes after the expectations, so the one stop counted above stems from the thrown exception
    // and not from this call.
    manager.stop();
}

// Makes each management directly and once more through the manager, then checks that both refer to
// the same port object and are of the same class.
TEST(AccessForms, LocalDeviceManagementsKnowTheirKnxPort)
{
    using namespace access_forms;
    using Make = std::function<std::shared_ptr<LocalDeviceManagement>(KnxPort&)>;
    struct Row
    {
        const char* name;
        unsigned int protocol;
        Make make;
    };
    const std::vector<Row> rows = {
        {"EMI1", 1, [](KnxPort& p) { return std::make_shared<tarvo::access::LocalDeviceManagementEmi1>(p); }},
        {"EMI2", 2, [](KnxPort& p) { return std::make_shared<tarvo::access::LocalDeviceManagementEmi2>(p); }},
        {"cEMI", 4, [](KnxPort& p) { return std::make_shared<tarvo::access::LocalDeviceManagementEmiC>(p); }},
    };
    tarvo::test::SimulatedBusPort port;
    KnxPort& knxPort = port;
    // This manager gets no protocol anywhere in the test, which is what makes its readLayer throw
    // at the end. The protocols in the loop are set on withDefaults.
    tarvo::access::LocalDeviceManager manager(knxPort);
    tarvo::access::LocalDeviceManager withDefaults(knxPort, tarvo::access::LocalDeviceManager::defaultCreators());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<LocalDeviceManagement> made = row.make(knxPort);
        KnxPort& managed = made->getPort();
        // The cast selects the const overload of getPort, which a call on the non-const object
        // would not choose.
        const KnxPort& managedConst = static_cast<const LocalDeviceManagement&>(*made).getPort();
        EXPECT_EQ(&managed, &knxPort);
        EXPECT_EQ(&managedConst, &knxPort);

        // The manager's implementation for the protocol is made for the manager's port.
        withDefaults.setProtocol(row.protocol);
        const std::shared_ptr<LocalDeviceManagement> current = withDefaults.getManagementImpl();
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(current, nullptr);
        KnxPort& currentPort = current->getPort();
        EXPECT_EQ(&currentPort, &knxPort);
        // Compares the classes of the two objects: protocol 1 has to lead to the same class as the
        // row's own maker, and so on for 2 and 4.
        EXPECT_EQ(typeid(*current), typeid(*made));
    }
    EXPECT_THROW(manager.readLayer(), tarvo::access::ProtocolNotSetException);
}

TEST(AccessForms, ALocalDeviceManagementTalksThroughTheKnxPortItWasMadeFor)
{
    using namespace access_forms;
    tarvo::test::SimulatedBusPort port;
    // The table is shared with the bus, so values set after addModel are still found by it.
    const auto table = std::make_shared<tarvo::test::SimulatedPropertyTable>();
    port.bus.addModel(table);
    // The two single octets are the high and low halves of the address: 0x11 and 0x05 read back as
    // 0x1105.
    table->set(0, 57, 1, {0x11});
    table->set(0, 58, 1, {0x05});
    port.open();
    KnxPort& knxPort = port;
    tarvo::access::LocalDeviceManagementEmiC cemi(knxPort);
    EXPECT_EQ(cemi.readIndividualAddress(), 0x1105u);
    // The request went out on that port and nowhere else.
    const auto sent = port.bus.sent();
    // Fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().front(), 0xFC); // M_PropRead.req
    port.close();
}

namespace access_forms {

/// Two accepted cEMI interfaces behind the hiddev calls, with the default list of accepted
/// interfaces loaded for the test's time.
class UsbInterfaces : public ::testing::Test
{
protected:
    // The order counts: the accepted list is loaded and the enumerator created before the fake
    // nodes exist, so the scan that finds them is the one a test asks for.
    void SetUp() override
    {
        tarvo::access::loadDefaultUsbVendors();
        tarvo::io::usb::UsbDriverEnumerator::instance(); // made now, so that it scans only when asked
        fake->loadCemiInterface();
        // The second number is the product id. 4 and 5 let the tests recognise the interfaces by
        // position as 4 + i.
        fake->addNode("/dev/usb/hiddev0", {0x28C2, 0x0004});
        fake->addNode("/dev/usb/hiddev1", {0x28C2, 0x0005});
    }
    // Empties the accepted list and scans again, so that the process-wide enumerator does not
    // carry this test's interfaces into the next one. The fake is a member and still stands while
    // this runs.
    void TearDown() override
    {
        tarvo::io::usb::UsbVendors::instance().clear();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }

    tarvo::test::ScopedFakeHiddev fake;
};

} // namespace access_forms

/// The suite of the USB rows (GoogleTest names a fixture's suite after it).
using AccessFormsUsb = access_forms::UsbInterfaces;

TEST_F(AccessFormsUsb, TheUsbPortEnumeratesAsItsEnumeratorDoesWithTheOpenFlag)
{
    // The port's enumeration is the enumerator's with the open flag: every interface opened as a
    // port of type "knx.usb" from the port factory, then closed again.
    tarvo::access::UsbPort port;
    std::vector<tarvo::utility::PropertyCollection> viaPort;
    port.enumerate(viaPort);
    std::vector<tarvo::utility::PropertyCollection> viaEnumerator;
    tarvo::access::UsbPortEnumerator::enumerate(viaEnumerator, true);

    // Fatal size checks, because the loop indexes both lists with one counter.
    ASSERT_EQ(viaPort.size(), 2u);
    ASSERT_EQ(viaEnumerator.size(), 2u);
    for (std::size_t i = 0; i < viaPort.size(); ++i)
    {
        SCOPED_TRACE(i);
        for (const tarvo::utility::PropertyCollection* entry : {&viaPort[i], &viaEnumerator[i]})
        {
            EXPECT_EQ(entry->getProperty("port.type").toString(), "knx.usb");
            EXPECT_EQ(entry->getProperty(tarvo::access::UsbPort::KnxUsbIndex).convert<int>(), static_cast<int>(i));
            EXPECT_EQ(entry->getProperty("knx.protocol").convert<unsigned int>(), 4u);
            // Index 0 has to be product 4 and index 1 product 5, so the order of the list is
            // checked along with its content.
            EXPECT_EQ(entry->getProperty(tarvo::access::UsbPort::UsbProductId).convert<unsigned int>(), 4u + i);
        }
    }
    EXPECT_FALSE(port.isOpen());
    // Each interface was opened for probing, so a descriptor count of 0 shows that none was left
    // open.
    EXPECT_EQ(fake->openDescriptors(), 0);
}

// Passes the label in from outside. The number of entries shows whether the port made for it was
// accepted as a USB port.
TEST_F(AccessFormsUsb, TheEnumeratorProbesWithWhatTheFactoryMakesForItsLabel)
{
    struct Row
    {
        const char* label;
        std::size_t found;
    };
    // "mock" makes a port that is not a USB port, so every interface is dropped; the empty
    // label makes none at all.
    for (const Row& row : {Row{"knx.usb", 2}, Row{"mock", 0}, Row{"", 0}})
    {
        SCOPED_TRACE(row.label);
        std::vector<tarvo::utility::PropertyCollection> list;
        tarvo::access::UsbPortEnumerator::enumerate(row.label, list, true);
        EXPECT_EQ(list.size(), row.found);
    }
    EXPECT_EQ(fake->openDescriptors(), 0);
}
