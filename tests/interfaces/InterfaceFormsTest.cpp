// Callers written against the library's declared C++ forms: each form is used the way such a
// caller uses it. Returned references are taken as the types the forms give, static operations
// are called on their classes and free ones unqualified, and the behaviour the forms promise
// (a bad cast on a foreign chain, the counting of the callback keys, the timer a callback
// is given) is checked at run time. One section per part of the library.

#include "ModuleConfig.h"
#include "OperationFrame.h"
#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"
#include "access/core/AccessPort.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TransportPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "access/ip/tunneling/details/KnxNetIpLayer.h"
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/TcpTransportLayer.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "access/ip/tunneling/details/UdpTransportLayer.h"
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
#include "connector/PoolTimer.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "frame/AbstractProtocolFrame.h"
#include "frame/Buffer.h"
#include "frame/ip/ServiceFrame.h"
#include "frame/ip/ServiceFrames.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "frame/knx/GroupValueRead.h"
#include "frame/knx/Rf.h"
#include "frame/knx/TelegramFactory.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "kernel/KernelTestSupport.h"
#include "kernel/ProtocolStack.h"
#include "kernel/TransportTelegrams.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/TransportLayer.h"
#include "kernel/tl/TransportLayerConnection.h"
#include "knx/AbstractObjectLinkFunction.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/FormatterReader.h"
#include "knx/GenericTelegram.h"
#include "knx/emi2/A_PDU_Scaffold.h"
#include "knx/emi2/GenericTDataFrame.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressSerialNumberRead.h"
#include "services/IndividualAddressSerialNumberWrite.h"
#include "services/NetworkParameterWriteBroadcast.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "services/SystemNetworkParameterRead.h"
#include "services/SystemNetworkParameterWrite.h"
#include "stack/core/AbstractLayer.h"
#include "stack/core/AbstractStack.h"
#include "stack/core/KnxLayer.h"
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"
#include "support/CollectionKeys.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/FakeHiddev.h"
#include "support/LogCapture.h"
#include "support/OctetStrings.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/SimulatedBus.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "system/Service.h"
#include "tarvo_error.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <boost/signals2/signal.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// ----------------------------------------------------------------------------------------------------
// Callers of the connector layer, the local device management and the USB port, written to
// the classes' published forms: each returned reference is taken as the type the form gives.

namespace access_forms {

using tarvo::access::KnxPort;
using tarvo::access::LocalDeviceManagement;
using tarvo::connector::Connector;
using tarvo::connector::ConnectorNotificationHandler;

// The handlers know the connector they emit for; the connector holds its five signals itself.
static_assert(std::is_same_v<decltype(std::declval<const ConnectorNotificationHandler&>().getConnector()), Connector&>);
// The combined signal hands over an int beside the packet, the Rx and Tx signals the packet alone.
// The slots connected in SignalCounts depend on these signatures.
static_assert(std::is_same_v<Connector::PacketSignal, boost::signals2::signal<void(std::shared_ptr<tarvo::connector::Packet>, int)>>);
static_assert(std::is_same_v<Connector::PacketSignalRxTx, boost::signals2::signal<void(std::shared_ptr<tarvo::connector::Packet>)>>);
static_assert(std::is_same_v<Connector::EventSignal, boost::signals2::signal<void(unsigned long)>>);
static_assert(std::is_same_v<Connector::QueueSignal, boost::signals2::signal<void(int, int)>>);
static_assert(std::is_constructible_v<tarvo::connector::AsyncConnectorNotificationHandler, Connector&>);
// The service comes as a shared pointer, so the test can keep its own hold on it and poll it after
// the handler was made.
static_assert(
    std::is_constructible_v<tarvo::connector::IOServiceConnectorNotificationHandler, Connector&,
                            std::shared_ptr<tarvo::system::Service>>);

// A loop's signals are CallbackThread's own nested record.
static_assert(std::is_class_v<tarvo::connector::CallbackThread::Signals>);
static_assert(std::is_same_v<decltype(std::declval<tarvo::connector::CallbackThread&>().getSignals()),
                             tarvo::connector::CallbackThread::Signals&>);

// The local device management knows its port as the KNX port, which is an access port.
static_assert(std::is_same_v<decltype(std::declval<LocalDeviceManagement&>().getPort()), KnxPort&>);
// A const management gives a const port; the overload pair keeps mutable access to callers holding
// a mutable management.
static_assert(std::is_same_v<decltype(std::declval<const LocalDeviceManagement&>().getPort()), const KnxPort&>);
static_assert(std::is_base_of_v<tarvo::access::AccessPort, KnxPort>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManager, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmiC, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmi1, KnxPort&>);
static_assert(std::is_constructible_v<tarvo::access::LocalDeviceManagementEmi2, KnxPort&>);
// Checks that the creator can be called with a port and that its result converts to the shared
// pointer, without fixing the exact type of Creator.
static_assert(std::is_invocable_r_v<std::shared_ptr<LocalDeviceManagement>, tarvo::access::LocalDeviceManager::Creator,
                                    KnxPort&>);

/// Counts what reaches a connector's five signals.
struct SignalCounts
{
    // Binds each signal to a named reference of its published type before connecting, so a getter
    // that returned something else would not compile. The slots capture this, so the object must
    // stay at its address; the atomic members prevent copying and moving it.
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
        // The slot is empty because the fit of the signature is the check. No queue level is
        // expected in the tests.
        connections.emplace_back(levels.connect([](int, int) {}));
    }

    // Atomic, so that slots may count on another thread while the test thread reads.
    std::atomic<int> packet{0};
    std::atomic<int> rx{0};
    std::atomic<int> tx{0};
    // The start value -1 differs from the routed event 9, so a missing event is noticed.
    std::atomic<long> event{-1};
    // Being the last member it is destroyed first, which disconnects the slots before the counters
    // they write to are gone.
    std::vector<boost::signals2::scoped_connection> connections;
};

/// One notification handler kind: how it is made for a connector, and what lets it deliver
/// what was routed to it (nothing for the synchronous one).
struct HandlerKind
{
    const char* name;
    // Takes a service for the sake of one common signature; the synchronous and asynchronous
    // makers do not use it.
    std::function<std::unique_ptr<ConnectorNotificationHandler>(Connector&, std::shared_ptr<tarvo::system::Service>)>
        make;
    // Belongs between routing and reading the counters. Without it the asynchronous and io service
    // kinds could still be holding notifications.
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
             // Signals are on before the first notification is routed, so that switching them off
             // in deliver has something to flush.
             handler->enableSignals(true);
             return handler;
         },
         // Switching off delivers everything routed before.
         [](ConnectorNotificationHandler& h, tarvo::system::Service&) { h.enableSignals(false); }},
        {"io service",
         [](Connector& c, std::shared_ptr<tarvo::system::Service> service) {
             // The handler takes over this shared pointer, while the test keeps another to the
             // same service for polling and stopping it.
             return std::make_unique<tarvo::connector::IOServiceConnectorNotificationHandler>(c, std::move(service));
         },
         [](ConnectorNotificationHandler&, tarvo::system::Service& service) { service.poll(); }},
    };
}

} // namespace access_forms

// Sends the same notifications through each handler kind and expects the same counts. The combined
// signal sees both packets and counts 2; the Rx and Tx signals see one each.
TEST(AccessForms, NotificationHandlersAreMadeForTheirConnectorAndEmitItsSignals)
{
    using namespace access_forms;
    for (const HandlerKind& kind : handlerKinds())
    {
        SCOPED_TRACE(kind.name);
        // Declared before the counters and the handler, which both refer to it, so it is destroyed
        // after them.
        Connector connector;
        SignalCounts counts(connector);
        auto service = std::make_shared<tarvo::system::Service>();
        std::unique_ptr<ConnectorNotificationHandler> handler = kind.make(connector, service);
        // The comparison of addresses below shows that the handler refers to this connector and
        // not to a copy.
        Connector& known = handler->getConnector();
        EXPECT_EQ(&known, &connector);

        handler->routeRx(std::make_shared<tarvo::connector::Packet>(2));
        handler->routeTx(std::make_shared<tarvo::connector::Packet>(3));
        handler->routeEvent(9);
        // The counters may be read only after this call, for the kinds that deliver later.
        kind.deliver(*handler, *service);

        EXPECT_EQ(counts.packet, 2);
        EXPECT_EQ(counts.rx, 1);
        EXPECT_EQ(counts.tx, 1);
        EXPECT_EQ(counts.event, 9);
        // The handler is released before the service it works on is stopped.
        handler.reset();
        service->stop(false);
    }
}

// Reaches the connector through its own handler, once from a mutable and once from a const
// connector. Both ways lead back to the same object.
TEST(AccessForms, TheConnectorsOwnHandlerKnowsItsConnector)
{
    using namespace access_forms;
    Connector connector;
    const Connector& constant = connector;
    Connector& viaHandler = connector.getNotificationHandler().getConnector();
    Connector& viaConstHandler = constant.getNotificationHandler().getConnector();
    EXPECT_EQ(&viaHandler, &connector);
    EXPECT_EQ(&viaConstHandler, &connector);
    // A pointer cast gives null for another class, so a non-null result shows that the connector's
    // built-in handler is the asynchronous one.
    EXPECT_NE(dynamic_cast<const tarvo::connector::AsyncConnectorNotificationHandler*>(&constant.getNotificationHandler()),
              nullptr);
}

TEST(AccessForms, ACallbackThreadReportsThroughItsOwnSignals)
{
    // A callback that throws on its first cycle: one start, one exception, one stop.
    tarvo::connector::CallbackThread thread([] { throw Poco::Exception("first cycle"); }, 0, "forms");
    // Taken and connected before manager.start(), since the start signal would otherwise be gone
    // before a slot is there.
    tarvo::connector::CallbackThread::Signals& signals = thread.getSignals();
    std::atomic<int> started{0};
    std::atomic<int> failed{0};
    std::atomic<int> stopped{0};
    // These connections end before the counters captured by reference, because they are declared
    // after them.
    boost::signals2::scoped_connection a = signals.startSignal.connect([&] { ++started; });
    boost::signals2::scoped_connection b = signals.exceptionSignal.connect([&](std::exception&) { ++failed; });
    boost::signals2::scoped_connection c = signals.stopSignal.connect([&] { ++stopped; });
    tarvo::connector::CallbackThreadManager manager(thread, false, true);
    manager.start();
    // Waits for a bounded time for the thread to end by itself. If it has not, isStopped below
    // makes the test fail.
    thread.waitStopSync(5000);
    EXPECT_TRUE(thread.isStopped());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(stopped, 1);
    // Placed after the counts, so the one stop seen there comes from the failed cycle and not from
    // the manager.
    manager.stop();
}

// Compares two ways to a management for one port: the class made directly and the one the manager
// makes for the protocol number. Both must refer to this port and be of one class.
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
    // Left without a protocol for the whole test, so that readLayer throws ProtocolNotSetException
    // at the end.
    tarvo::access::LocalDeviceManager manager(knxPort);
    tarvo::access::LocalDeviceManager withDefaults(knxPort, tarvo::access::LocalDeviceManager::defaultCreators());
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<LocalDeviceManagement> made = row.make(knxPort);
        KnxPort& managed = made->getPort();
        // Without the cast the call would choose the non-const overload.
        const KnxPort& managedConst = static_cast<const LocalDeviceManagement&>(*made).getPort();
        EXPECT_EQ(&managed, &knxPort);
        EXPECT_EQ(&managedConst, &knxPort);

        // The manager's implementation for the protocol is made for the manager's port.
        withDefaults.setProtocol(row.protocol);
        const std::shared_ptr<LocalDeviceManagement> current = withDefaults.getManagementImpl();
        // Fatal, because the pointer is dereferenced next.
        ASSERT_NE(current, nullptr);
        KnxPort& currentPort = current->getPort();
        EXPECT_EQ(&currentPort, &knxPort);
        // typeid of the objects themselves, so that no call of operator* is in its operands.
        const LocalDeviceManagement& currentObject = *current;
        const LocalDeviceManagement& madeObject = *made;
        // With references the operands of typeid have no side effects, and the classes of the two
        // objects are compared. Protocol 1 has to give the class of the EMI1 row, 2 that of EMI2,
        // 4 that of cEMI.
        EXPECT_EQ(typeid(currentObject), typeid(madeObject));
    }
    EXPECT_THROW(manager.readLayer(), tarvo::access::ProtocolNotSetException);
}

TEST(AccessForms, ALocalDeviceManagementTalksThroughTheKnxPortItWasMadeFor)
{
    using namespace access_forms;
    tarvo::test::SimulatedBusPort port;
    // Shared between the test and the bus, which is why the values can be set after the table was
    // added.
    const auto table = std::make_shared<tarvo::test::SimulatedPropertyTable>();
    port.bus.addModel(table);
    // High octet 0x11 and low octet 0x05 are stored as two properties; the management joins them
    // to 0x1105.
    table->set(0, 57, 1, {0x11});
    table->set(0, 58, 1, {0x05});
    port.open();
    KnxPort& knxPort = port;
    tarvo::access::LocalDeviceManagementEmiC cemi(knxPort);
    EXPECT_EQ(cemi.readIndividualAddress(), 0x1105u);
    // The request went out on that port and nowhere else.
    const auto sent = port.bus.sent();
    // Stops the test here if nothing was sent, since the next line reads the last entry.
    ASSERT_FALSE(sent.empty());
    // The last frame sent is the one examined, and its first octet is the message code.
    EXPECT_EQ(sent.back().front(), 0xFC); // M_PropRead.req
    port.close();
}

// The cached octets come by value; a caller may still bind them to a reference to const, which
// then holds the caller's own copy.
static_assert(std::is_same_v<decltype(std::declval<tarvo::access::KnxPort&>().getSerialNumber()),
                             std::vector<std::uint8_t>>);
// The exact type is compared, so a change to a returned reference would fail here even where
// callers still compile.
static_assert(std::is_same_v<decltype(std::declval<tarvo::access::KnxPort&>().getRfDomainAddress()),
                             std::vector<std::uint8_t>>);

TEST(AccessForms, TheKnxPortGivesItsCachedOctetsByValue)
{
    using namespace access_forms;
    using Bytes = std::vector<std::uint8_t>;
    const Bytes serial{0x00, 0xC5, 0x01, 0x02, 0x03, 0x04};
    const Bytes domain{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
    tarvo::test::SimulatedBusPort port;
    const auto table = std::make_shared<tarvo::test::SimulatedPropertyTable>();
    port.bus.addModel(table);
    // Six elements of one octet each: the element count has to match the length of the value.
    table->set(0, 11, 6, serial);
    table->set(0, 82, 6, domain);
    port.open();
    KnxPort& knxPort = port;

    // Read from the interface when nothing is cached, and cached.
    const std::vector<std::uint8_t>& readSerial = knxPort.getSerialNumber();
    const std::vector<std::uint8_t>& readDomain = knxPort.getRfDomainAddress();
    EXPECT_EQ(readSerial, serial);
    EXPECT_EQ(readDomain, domain);
    // The read left its result in the port's property under the same key. extract asks for exactly
    // this vector type and does not convert.
    EXPECT_EQ(knxPort.getProperty(KnxPort::SerialNumber).extract<Bytes>(), serial);
    EXPECT_EQ(knxPort.getProperty(KnxPort::RfDomainAddress).extract<Bytes>(), domain);

    // A new cached value reaches the next read; what a caller holds stays its own.
    const Bytes other(6, 0xAA);
    knxPort.setProperty(KnxPort::SerialNumber, other);
    knxPort.setProperty(KnxPort::RfDomainAddress, other);
    EXPECT_EQ(knxPort.getSerialNumber(), other);
    EXPECT_EQ(knxPort.getRfDomainAddress(), other);
    // The cache has changed by now, and these still hold what was read first.
    EXPECT_EQ(readSerial, serial);
    EXPECT_EQ(readDomain, domain);
    port.close();
}

// Calls onEvent directly, as an outside caller would, and follows its effect through the log,
// since the work happens on another thread.
TEST(AccessForms, TheKnxPortsEventHandlerIsCalledFromOutside)
{
    using namespace access_forms;
    tarvo::test::SimulatedBusPort port;
    port.open();
    // The reaction to a local reset depends on this setting, so it is switched on before the
    // events are given.
    port.setAutoReinitializeAfterReset(true);
    KnxPort& knxPort = port;
    // Installed before the first event and set to take information messages, the level at which
    // the counted text is expected.
    tarvo::test::LogCapture log({"knx.access.KnxPort"}, Poco::Message::PRIO_INFORMATION);
    const auto reinitialisations = [&log] { return log.count("Try to reinitialize layer after reset"); };

    // Any event but a local reset is ignored.
    knxPort.onEvent(KnxPort::EventBusConnected);
    knxPort.onEvent(tarvo::connector::Connector::EventOpened);
    // A local reset re-initialises the interface on a thread of its own.
    knxPort.onEvent(KnxPort::EventLocalReset);
    // Polls until the message appears, because the re-initialisation does not run on the calling
    // thread.
    EXPECT_TRUE(tarvo::test::eventually([&] { return reinitialisations() == 1; }));
    port.close();
    // Counts again after the port is closed. A reaction to one of the two ignored events would
    // show here as a second message.
    EXPECT_EQ(reinitialisations(), 1u);
}

namespace access_forms {

/// Two accepted cEMI interfaces behind the hiddev calls, with the default list of accepted
/// interfaces loaded for the test's time.
class UsbInterfaces : public ::testing::Test
{
protected:
    // Loads the accepted list and creates the enumerator while no node exists, then adds the
    // nodes. With the nodes in place first, creating the enumerator could already find them and
    // hide whether a later call scans.
    void SetUp() override
    {
        tarvo::access::loadDefaultUsbVendors();
        tarvo::io::usb::UsbDriverEnumerator::instance(); // made now, so that it scans only when asked
        fake->loadCemiInterface();
        // The second number of each pair is the product id, 4 and 5, which the tests expect at
        // list positions 0 and 1.
        fake->addNode("/dev/usb/hiddev0", {0x28C2, 0x0004});
        fake->addNode("/dev/usb/hiddev1", {0x28C2, 0x0005});
    }
    // The accepted list and the enumerator are shared by the process. Both are reset here, while
    // the fake member still exists, so that later tests do not see these interfaces.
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

    // Both sizes are checked fatally, since the loop below uses one index for two lists.
    ASSERT_EQ(viaPort.size(), 2u);
    ASSERT_EQ(viaEnumerator.size(), 2u);
    for (std::size_t i = 0; i < viaPort.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Holds both lists' entries to the same expectations, so agreement between port and
        // enumerator follows from agreement with the fixed values.
        for (const tarvo::utility::PropertyCollection* entry : {&viaPort[i], &viaEnumerator[i]})
        {
            EXPECT_EQ(entry->getProperty("port.type").toString(), "knx.usb");
            EXPECT_EQ(entry->getProperty(tarvo::access::UsbPort::KnxUsbIndex).convert<int>(), static_cast<int>(i));
            EXPECT_EQ(entry->getProperty("knx.protocol").convert<unsigned int>(), 4u);
            // Position 0 expects product 4 and position 1 product 5, which also fixes the order of
            // the entries.
            EXPECT_EQ(entry->getProperty(tarvo::access::UsbPort::UsbProductId).convert<unsigned int>(), 4u + i);
        }
    }
    // The enumeration opened ports of its own; the port it was asked through stays closed.
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(fake->openDescriptors(), 0);
}

// Gives the label explicitly and counts the entries. The descriptor check at the end covers the
// dropped interfaces too.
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

TEST(AccessForms, TheUsbPortCutsABodyIntoReportsItself)
{
    // 53 octets ride in the first report, 61 in each one after it.
    const struct
    {
        std::size_t body;
        // Worked through: 114 = 53 + 61 fills two reports exactly, and octet 115 needs a third. An
        // empty body still takes one report.
        std::size_t reports;
    } rows[]{{0, 1}, {53, 1}, {54, 2}, {114, 2}, {115, 3}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.body);
        std::vector<std::shared_ptr<tarvo::access::TransportPacket>> reports;
        // The call names the class and needs no open port. The body is filled with one repeated
        // octet, as the length alone decides the split.
        tarvo::access::UsbPort::createReports(reports, std::vector<std::uint8_t>(row.body, 0x5A), 1, 3);
        ASSERT_EQ(reports.size(), row.reports);
        for (const auto& report : reports)
            EXPECT_EQ(report->getBuffer().size(), 64u);
    }
}

// ----------------------------------------------------------------------------------------------------
// Callers of the port layer chain, the KNXnet/IP layer chain and the tunnelling port's
// settings, written against the forms these classes give: what each operation returns is
// taken as the type it is declared with, static operations are called on their class.

namespace stack_forms {

using tarvo::access::KnxNetIpConnector;
using tarvo::access::KnxNetIpLayer;
using tarvo::access::KnxNetIpPacket;
using tarvo::access::TunnelingConnector;
using tarvo::access::TunnelingPort;
using tarvo::connector::Packet;
using tarvo::stack::AbstractLayer;
using tarvo::stack::AbstractStack;
using tarvo::stack::KnxLayer;
using tarvo::stack::KnxStack;
using tarvo::stack::KnxTransportLayer;
using tarvo::stack::LocalTransportLayer;
using tarvo::test::RecordingPort;
using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

// A KNX chain brings neither a field nor a base of its own besides its chain class.
static_assert(sizeof(KnxStack) == sizeof(AbstractStack));
// Equal sizes mean that the derived classes add no data member, so a layer is as large through one
// name as through the other.
static_assert(sizeof(KnxLayer) == sizeof(AbstractLayer));
static_assert(sizeof(KnxTransportLayer) == sizeof(AbstractLayer));

// The key constants are text members of the port: constant texts that the port names, never
// destroyed (a thread still inside a call while the process ends reads them whole).
static_assert(std::is_same_v<decltype(TunnelingPort::IpAddress), const std::string&>);
// decltype of a named member gives its declared type, so the reference itself is part of what is
// compared.
static_assert(std::is_same_v<decltype(TunnelingPort::TransportProtocol), const std::string&>);

namespace probe {
using namespace tarvo::access;
// Found only if a free function of that name is declared in tarvo::access.
template <class Collection>
auto freeTransportEnumeration(Collection& c, int) -> decltype(setTransportProtocolEnumValues(c), std::true_type{});
// The fallback when the first overload drops out because no such function is found. The argument 0
// is an int, so the first overload wins whenever it is viable; this one needs a conversion to
// long.
template <class Collection>
std::false_type freeTransportEnumeration(Collection&, long);
} // namespace probe

// The transport enumeration is the port's static operation and has no free twin.
static_assert(!decltype(probe::freeTransportEnumeration(std::declval<PropertyCollection&>(), 0))::value);

// Makes a new packet on each call, so a test can compare pointers to show that this very packet
// arrived.
std::shared_ptr<Packet> telegram()
{
    return std::make_shared<tarvo::access::KnxPacket>(tarvo::test::hex("11 00 BC E0 00 00 09 01 01 00 81"));
}

/// A plain layer of a plain chain.
class PassLayer : public AbstractLayer
{
public:
    PassLayer(unsigned int id, AbstractStack& stack) : AbstractLayer(id, stack) {}
};

/// A KNX layer that asks for its chain as a KnxStack when it is destroyed, and notes what
/// it got: while the chain is taken apart only its AbstractStack part is left.
class LastWordLayer : public KnxLayer
{
public:
    // Keeps a reference to the caller's string, which therefore has to outlive the chain that owns
    // this layer.
    LastWordLayer(unsigned int id, KnxStack& stack, std::string& lastWord) : KnxLayer(id, stack), _lastWord(lastWord)
    {
    }
    // Runs while the chain destroys its layers. The KnxStack part is gone by then, so the cast
    // inside getKnxStack throws. The exception is caught here because one that left a destructor
    // would end the process.
    ~LastWordLayer() override
    {
        try
        {
            // The result is dropped, as it matters only whether the call throws.
            getKnxStack();
            _lastWord = "KnxStack";
        }
        catch (const std::bad_cast&)
        {
            _lastWord = "bad_cast";
        }
    }

private:
    std::string& _lastWord;
};

/// A KNXnet/IP layer that only passes frames on.
class RelayLayer : public KnxNetIpLayer
{
public:
    explicit RelayLayer(KnxNetIpConnector& connector) : KnxNetIpLayer(connector) {}
    // Goes down the chain unchanged; its counterpart below hands received packets up. Both have to
    // be supplied here to get a layer that can be made on its own.
    void sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame) override { sendLowerLayer(frame); }
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) override { routeUpperLayer(std::move(packet)); }
};

/// A socket layer that supplies exactly the socket operations its base leaves open: the
/// local port and the four hooks.
class QuietSocketLayer : public tarvo::access::KnxNetIpSocketLayer
{
public:
    // The addresses are needed by the base constructor alone; with the empty hooks below this
    // layer opens no socket.
    explicit QuietSocketLayer(KnxNetIpConnector& connector)
        : KnxNetIpSocketLayer(connector, "127.0.0.1", "127.0.0.1", 3671)
    {
    }
    // Closes here and not in the base, because virtual calls made during the base destructor no
    // longer reach this class's hooks.
    ~QuietSocketLayer() override { closeQuietly(); }
    // A fixed number the base cannot know, so a test reading it through the base sees that the
    // override was called.
    unsigned short getOurPortNumber() const override { return 50100; }

protected:
    void openImpl() override {}
    void closeImpl() override {}
    void sendImpl(const std::vector<std::uint8_t>&) override {}
    // Answers false and leaves the list as it is, meaning nothing was received.
    bool receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>&) override { return false; }
};
// Fails if the base gains an operation left open that this class does not supply.
static_assert(!std::is_abstract_v<QuietSocketLayer>);

struct KnxNetIpLayerCase
{
    const char* kind;
    std::function<std::shared_ptr<KnxNetIpLayer>(KnxNetIpConnector&)> make;
};

// Lists the layer kinds with their makers. The table is built once on the first call and shared,
// so the returned reference stays valid for the callers.
const std::vector<KnxNetIpLayerCase>& knxNetIpLayerCases()
{
    static const std::vector<KnxNetIpLayerCase> cases{
        {"UdpSocketLayer",
         [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::UdpSocketLayer>(c, "127.0.0.1", "127.0.0.1", 3671); }},
        {"TcpSocketLayer",
         [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::TcpSocketLayer>(c, "127.0.0.1", "127.0.0.1", 3671); }},
        {"UdpTransportLayer", [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::UdpTransportLayer>(c); }},
        {"TcpTransportLayer", [](KnxNetIpConnector& c) { return std::make_shared<tarvo::access::TcpTransportLayer>(c); }},
        {"KnxNetIpLayer", [](KnxNetIpConnector& c) { return std::make_shared<RelayLayer>(c); }},
    };
    return cases;
}

// Returns the items that getEnumValues writes through its last argument, so that a test can
// compare them in one expression.
PropertyMeta::EnumItems enumOf(const PropertyCollection& properties, const std::string& key)
{
    PropertyMeta::EnumItems items;
    PropertyMeta::getEnumValues(properties, key, items);
    return items;
}

} // namespace stack_forms

using namespace stack_forms;

// Goes from a layer to its chain and through it to the port, and then sends a packet the same way.
TEST(StackForms, AbstractLayerGivesItsChainAsAbstractStack)
{
    RecordingPort port;
    AbstractStack chain(port);
    // The layer is given the chain it is added to. The two have to agree, or getStack would lead
    // elsewhere.
    chain.addLayer(std::make_unique<PassLayer>(3, chain));
    AbstractLayer& layer = chain.getLayer(3);

    AbstractStack& stack = layer.getStack();
    // std::as_const selects the const overload; both must give the same object.
    const AbstractStack& constStack = std::as_const(layer).getStack();
    EXPECT_EQ(&stack, &chain);
    EXPECT_EQ(&constStack, &chain);
    EXPECT_EQ(&stack.getAccessPort(), &port);

    // The chain reached through the layer runs the packet on to the port.
    auto packet = telegram();
    layer.toLowerLayer(packet);
    // Fatal, since the next line reads the first entry.
    ASSERT_EQ(port.sent().size(), 1u);
    // Compares pointers: the port receives the same packet object, not a copy.
    EXPECT_EQ(port.sent()[0], packet);
}

// Puts each transport layer kind into a real KNX chain and checks that the chain comes back as its
// full type from the layer.
TEST(StackForms, KnxLayersGiveTheirChainAsKnxStack)
{
    struct Case
    {
        const char* kind;
        std::function<std::unique_ptr<KnxLayer>(KnxStack&)> make;
    };
    const Case cases[] = {
        {"KnxTransportLayer", [](KnxStack& s) { return std::make_unique<KnxTransportLayer>(KnxStack::TransportLayerId, s); }},
        {"LocalTransportLayer", [](KnxStack& s) { return std::make_unique<LocalTransportLayer>(KnxStack::TransportLayerId, s); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        RecordingPort port;
        // Stored on the port, where the chain and the layer are both expected to find the address.
        // The typed value gives the property the width of an address.
        port.setProperty("knx.individual_address", Poco::UInt16(0x1105));
        KnxStack chain(port);
        // The new layer replaces the one the chain already has under this id and belongs to the
        // chain from here on.
        chain.replaceLayer(KnxStack::TransportLayerId, c.make(chain));
        // The reference form of the cast throws if the chain returned some other kind of layer,
        // which fails the test.
        auto& layer = dynamic_cast<KnxLayer&>(chain.getLayer(KnxStack::TransportLayerId));

        KnxStack& stack = layer.getKnxStack();
        const KnxStack& constStack = std::as_const(layer).getKnxStack();
        AbstractStack& plain = layer.getStack();
        EXPECT_EQ(&stack, &chain);
        EXPECT_EQ(&constStack, &chain);
        EXPECT_EQ(&plain, &chain);
        EXPECT_EQ(stack.getDeviceIndividualAddress(), 0x1105);
        EXPECT_EQ(layer.getDeviceIndividualAddress(), 0x1105);
    }
}

TEST(StackForms, KnxLayerOnAChainThatIsNoKnxStackGetsBadCast)
{
    RecordingPort port;
    // Stands outside the inner block, because the layer writes to it while the chain is being
    // destroyed.
    std::string lastWord;
    {
        // Lives in a block of its own, so that its destruction, which is the event under test,
        // happens before the last expectation.
        KnxStack chain(port);
        chain.replaceLayer(KnxStack::TransportLayerId,
                           std::make_unique<LastWordLayer>(KnxStack::TransportLayerId, chain, lastWord));
        auto& layer = dynamic_cast<KnxLayer&>(chain.getLayer(KnxStack::TransportLayerId));
        // While the chain is whole the same call succeeds. The failure later is therefore due to
        // the destruction and not to the layer.
        EXPECT_EQ(&layer.getKnxStack(), &chain);
        EXPECT_TRUE(lastWord.empty());
    }
    EXPECT_EQ(lastWord, "bad_cast");
}

// Makes each KNXnet/IP layer for a tunnelling connector, checks that it names that connector, and
// shows that a packet it routes comes out of the connector's queue.
TEST(StackForms, KnxNetIpLayersGiveTheirConnector)
{
    for (const KnxNetIpLayerCase& c : knxNetIpLayerCases())
    {
        SCOPED_TRACE(c.kind);
        TunnelingConnector tunnel;
        // The queue has to be on before the packet is routed, as waitReceive takes it from there.
        tunnel.enableRxQueue(true);
        std::shared_ptr<KnxNetIpLayer> layer = c.make(tunnel);

        KnxNetIpConnector& connector = layer->getConnector();
        EXPECT_EQ(&connector, &tunnel);

        // The layer's receive route is its connector's.
        auto packet = std::make_shared<KnxNetIpPacket>(std::vector<std::uint8_t>{0x06, 0x10, 0x04, 0x21, 0x00, 0x06});
        layer->routeRx(packet);
        // The same packet object is expected back; the wait is bounded, so a lost packet fails the
        // test and does not hang it.
        EXPECT_EQ(tunnel.waitReceive(100), packet);
    }
}

TEST(StackForms, SocketLayersGiveTheirLocalPortThroughTheBase)
{
    TunnelingConnector tunnel;
    QuietSocketLayer quiet(tunnel);
    // The call below goes through the base type, so the number has to come from the derived
    // override.
    tarvo::access::KnxNetIpSocketLayer& asBase = quiet;
    EXPECT_EQ(asBase.getOurPortNumber(), 50100);

    tarvo::access::UdpSocketLayer udp(tunnel, "127.0.0.1", "127.0.0.1", 3671);
    // Opened before the port is asked for. The test does not fix the number, so it only requires
    // one other than 0.
    udp.open();
    tarvo::access::KnxNetIpSocketLayer& udpAsBase = udp;
    EXPECT_NE(udpAsBase.getOurPortNumber(), 0);
    udp.close();
}

TEST(StackForms, TransportLayerHandsReceivedFramesToItsConnectorsDispatch)
{
    // Set up before the frame is handed over, since the connector's warning is the one visible
    // result.
    tarvo::test::LogCapture log({"tarvo.access.KnxNetIpConnector"});
    TunnelingConnector tunnel;
    tarvo::access::UdpTransportLayer layer(tunnel);
    // The second octet is 0x20 where the valid header above has 0x10, so the header is refused.
    // The connector's warning proves that the layer passed the frame on to it.
    layer.onRcvdKnxNetIpFrame(std::make_shared<KnxNetIpPacket>(std::vector<std::uint8_t>{0x06, 0x20, 0x04, 0x20, 0x00, 0x06}));
    // A header that the reader refuses is not placed, so the warning hides its octets.
    EXPECT_EQ(log.count("Invalid KNXnet/IP header (6 octets hidden)"), 1u);
}

TEST(StackForms, TransportProtocolEnumerationIsTheTunnelingPortsStaticOperation)
{
    using Items = PropertyMeta::EnumItems;
    const struct
    {
        // Empty stands for a description without the property, which is a different case from a
        // stored 0.
        std::optional<unsigned int> supported;
        Items items;
    } rows[] = {
        {std::nullopt, {{"KNXnet/IP UDP", 1}}},
        {0u, {{"KNXnet/IP UDP", 1}}},
        {1u, {{"KNXnet/IP UDP", 1}}},
        {2u, {{"KNXnet/IP TCP", 2}}},
        {3u, {{"KNXnet/IP UDP", 1}, {"KNXnet/IP TCP", 2}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.supported ? std::to_string(*row.supported) : std::string("unset"));
        // Any property collection will do, a port's or a found server's description.
        PropertyCollection description;
        if (row.supported)
            description.setProperty(TunnelingPort::SupportedTransportProtocols, Poco::UInt32(*row.supported));
        TunnelingPort::setTransportProtocolEnumValues(description);
        // Reads the items back under the key TransportProtocol, while the input was stored under
        // SupportedTransportProtocols.
        EXPECT_EQ(enumOf(description, TunnelingPort::TransportProtocol), row.items);
    }
}

// Writes each setting through its key and reads it through its getter, which ties the two
// together. The constructor is expected to have set the port type already.
TEST(StackForms, TunnelingPortKeysNameWhatItsGettersRead)
{
    TunnelingPort port;
    const std::string& address = TunnelingPort::IpAddress;
    const std::string& serverPort = TunnelingPort::ServerPort;
    const std::string& networkInterface = TunnelingPort::NetworkInterfaceAddress;
    port.setProperty(address, std::string("10.0.0.7"));
    port.setProperty(serverPort, Poco::UInt16(3672));
    port.setProperty(networkInterface, std::string("10.0.0.1"));
    EXPECT_EQ(port.getIpAddress(), "10.0.0.7");
    EXPECT_EQ(port.getServerPort(), 3672);
    EXPECT_EQ(port.getNetworkInterface(), "10.0.0.1");
    EXPECT_EQ(port.getProperty(tarvo::connector::Connector::PortType).toString(), TunnelingPort::ConnectorTypeLabel);
}

// ----------------------------------------------------------------------------------------------------
// The protocol kernel's forms as their callers use them: a packet's error names the layer that
// set it, layers and connection records reach their protocol stack, a connection record runs
// one cell of the state table per packet, and the record's timer callbacks take their timer.

namespace kernel_forms {

using tarvo::kernel::KernelErrorCodes;
using tarvo::kernel::ProtocolLayer;
using tarvo::kernel::ProtocolPacket;
using tarvo::kernel::ProtocolStack;
using tarvo::kernel::tl::TransportLayer;
using tarvo::kernel::tl::TransportLayerConnection;
using tarvo::test::expectPocoFailure;
using tarvo::test::ScriptedLayer;
using tarvo::test::transport::Bytes;
using tarvo::test::transport::confirmation;
using tarvo::test::transport::connectTpdu;
using tarvo::test::transport::dataTpdu;
using tarvo::test::transport::describe;
using tarvo::test::transport::disconnectTpdu;
using tarvo::test::transport::groupWrite;
using tarvo::test::transport::kPeer;
using tarvo::test::transport::request;

// Wraps raw telegram octets as a kernel packet. The direction is set separately, because the state
// table tells a request from a confirmation or indication by it as well.
std::shared_ptr<ProtocolPacket> telegramPacket(const Bytes& bytes, int direction)
{
    auto packet = std::make_shared<ProtocolPacket>(tarvo::test::knxPacket(bytes));
    packet->setDirection(direction);
    return packet;
}

/// A stack whose one layer records the first packet that the event worker takes down.
struct RecordingStack
{
    // Installs the callback before the layer is added and the stack started, because the worker
    // may call it as soon as start returns, or earlier.
    RecordingStack()
    {
        layer->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& packet) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Keeps the first packet and ignores later ones, so the test looks at the event it
                // caused.
                if (!seen)
                    seen = packet;
            }
            // Signalled after the packet is stored and the lock released, so whoever wakes up
            // finds the packet and does not wait for the mutex.
            arrived.set();
        };
        stack.addLayer(layer);
        stack.start();
    }
    // The callback uses the mutex, the packet and the event, which are destroyed before the stack.
    // Stopping the stack here first keeps it from running on members that are gone.
    ~RecordingStack() { stack.stop(); }

    // Copies the pointer under the lock, as the worker thread writes it. Empty if no packet has
    // arrived.
    std::shared_ptr<ProtocolPacket> first()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    ProtocolStack stack;
    std::shared_ptr<ScriptedLayer> layer = std::make_shared<ScriptedLayer>("Recorder");
    std::mutex mutex;
    std::shared_ptr<ProtocolPacket> seen;
    Poco::Event arrived;
};


// Sets errors through both overloads and reads them back. The owner is stored as the layer's name,
// which the test compares as text.
TEST(KernelForms, SetErrorNamesTheLayerAsOwner)
{
    ScriptedLayer owner("Transport Layer");
    const struct
    {
        const char* what;
        // A function and not a value, so that the third case can make two calls in a row.
        std::function<void(ProtocolPacket&, const ProtocolLayer&)> set;
        unsigned int code;
        std::string message;
    } cases[] = {
        {"code, message and owner", [](ProtocolPacket& p, const ProtocolLayer& l) { p.setError(0x3100, "broken", l); },
         0x3100, "broken"},
        {"code and owner", [](ProtocolPacket& p, const ProtocolLayer& l) { p.setError(KernelErrorCodes::Ignored, l); },
         KernelErrorCodes::Ignored, ""},
        {"a later call overwrites",
         [](ProtocolPacket& p, const ProtocolLayer& l) {
             p.setError(0x3100, "broken", l);
             // The second call carries no message. The expected empty text shows that the earlier
             // "broken" is cleared and not kept beside the new code.
             p.setError(KernelErrorCodes::Rejected, l);
         },
         KernelErrorCodes::Rejected, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no error is left over from the one before.
        ProtocolPacket packet;
        c.set(packet, owner);
        EXPECT_TRUE(packet.isBad());
        EXPECT_EQ(packet.getErrorCode(), c.code);
        EXPECT_EQ(packet.getErrorMessage(), c.message);
        EXPECT_EQ(packet.getErrorOwner(), "Transport Layer");
    }
}

// Checks the way from a layer to its stack for a layer added regularly, for one given the stack
// directly, and for one whose stack was taken away.
TEST(KernelForms, LayerReachesItsProtocolStack)
{
    ProtocolStack stack;
    auto layer = std::make_shared<TransportLayer>();
    stack.addLayer(layer);
    tarvo::kernel::ProtocolStack& reached = layer->getProtocolStack();
    EXPECT_EQ(&reached, &stack);

    // The stack's own members through the layer: a record the layer creates is one of the
    // stack's connections, until the layer removes it.
    layer->createConnection(kPeer);
    // The record was made through the layer and is found through the stack, so the layer registers
    // it there.
    EXPECT_TRUE(layer->getProtocolStack().isConnected(kPeer));
    layer->removeConnection(kPeer);
    EXPECT_FALSE(reached.isConnected(kPeer));

    ScriptedLayer lonely("Lonely");
    // Sets the back pointer alone, without adding the layer to the stack, which is enough for
    // getProtocolStack.
    lonely.setProtocolStack(&stack);
    EXPECT_EQ(&lonely.getProtocolStack(), &stack);
    lonely.setProtocolStack(nullptr);
    // A missing stack is reported by an exception that names the pointer, not by a null reference.
    expectPocoFailure<Poco::NullPointerException>([&] { lonely.getProtocolStack(); }, "protocolStack_");
}

TEST(KernelForms, ConnectionRecordReachesItsProtocolStack)
{
    ProtocolStack stack;
    // Built by hand with a pointer to the stack, so the stack does not list it: isConnected below
    // stays false although the record reaches the stack.
    TransportLayerConnection record(kPeer, &stack);
    tarvo::kernel::ProtocolStack& reached = record.getProtocolStack();
    EXPECT_EQ(&reached, &stack);
    EXPECT_FALSE(reached.isConnected(kPeer));

    // Takes the stack away again. The following call has to throw instead of returning a reference
    // to nothing.
    record.setProtocolStack(nullptr);
    expectPocoFailure<Poco::NullPointerException>([&] { record.getProtocolStack(); }, "protocolStack_");
}

// Calls each timer callback directly, as the timer would, and takes the event it queues out of a
// running stack. No time has to pass for this.
TEST(KernelForms, TimerCallbacksTakeTheirTimerAndQueueTheirTimerEvent)
{
    using Callback = void (TransportLayerConnection::*)(tarvo::connector::PoolTimer&);
    const struct
    {
        const char* what;
        Callback callback;
        // The octet expected as the event's whole content; it tells the two timers apart.
        std::uint8_t kind;
    } cases[] = {
        {"connection timer", &TransportLayerConnection::onConnectionTimer, TransportLayerConnection::ConnectionTimeout},
        {"acknowledge timer", &TransportLayerConnection::onAcknowledgeTimer,
         TransportLayerConnection::AcknowledgeTimeout},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new bench for each callback, since a bench keeps only the first packet it sees.
        RecordingStack bench;
        TransportLayerConnection record(kPeer, &bench.stack);
        // Not started here. It is needed solely as the argument that the callback's form asks for.
        tarvo::connector::PoolTimer timer(3000);
        (record.*c.callback)(timer);
        // The event is taken down by the stack's worker, so the test waits for it, at most 2000
        // milliseconds.
        ASSERT_TRUE(bench.arrived.tryWait(2000));
        const auto event = bench.first();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->getType(), ProtocolPacket::TimerEvent);
        EXPECT_EQ(event->getConnectionNumber(), kPeer);
        // A timer event travels in the transmit direction, which is why the recording layer
        // receives it in its transmit callback.
        EXPECT_EQ(event->getDirection(), ProtocolPacket::Transmit);
        EXPECT_EQ(event->getBuffer(), (std::vector<std::uint8_t>{c.kind}));
    }
}

// Puts a record into a given state, hands it one packet and compares four things: the new state,
// the packet's error, the packet as changed, and what reached the user side.
TEST(KernelForms, ConnectionRunsOneCellOfTheStateTablePerPacket)
{
    using State = TransportLayerConnection::State;
    const struct
    {
        const char* what;
        int before;
        Bytes telegram;
        int direction;
        int after;
        // 0 means no error. Where it is set, the owner has to be the transport layer.
        unsigned int error;
        std::string toUser; // what the cell handed to the user side, empty for nothing
        std::string packetAfter;
    } cases[] = {
        {"T_Connect request while Closed", State::Closed, request(connectTpdu()), ProtocolPacket::Transmit,
         State::Connecting, 0, "", "req CONNECT"},
        {"positive T_Connect confirmation while Connecting", State::Connecting, confirmation(connectTpdu()),
         ProtocolPacket::Receive, State::OpenIdle, 0, "", "con CONNECT"},
        {"negative T_Connect confirmation while Connecting", State::Connecting, confirmation(connectTpdu(), true),
         ProtocolPacket::Receive, State::Closed, KernelErrorCodes::Ignored, "ind DISCONNECT neg", "con CONNECT neg"},
        {"data request while OpenIdle takes the send sequence number", State::OpenIdle, request(dataTpdu(5)),
         ProtocolPacket::Transmit, State::OpenWait, 0, "", "req DATA 0"},
        {"data request while OpenWait", State::OpenWait, request(dataTpdu(0)), ProtocolPacket::Transmit,
         State::OpenWait, KernelErrorCodes::Rejected, "", "req DATA 0"},
        {"group telegram: no event", State::OpenIdle, groupWrite(), ProtocolPacket::Transmit, State::OpenIdle, 0, "",
         "req GROUP"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProtocolStack stack;
        auto transport = std::make_shared<TransportLayer>();
        stack.addLayer(transport);
        // Attached to the stack before the packet runs, so that it catches what the cell hands
        // upward.
        tarvo::connector::ScopedQueueConnectorRxQueue user(stack);
        TransportLayerConnection record(kPeer, &stack);
        // Sets the starting state directly, which spares the test the telegrams that would
        // normally lead there.
        record.setState(c.before);
        const auto packet = telegramPacket(c.telegram, c.direction);

        ProtocolLayer& layer = *transport;
        // Called without starting the stack, so the cell runs on this thread and its results can
        // be read at once.
        record.onPacket(layer, packet);

        EXPECT_EQ(record.getState(), c.after);
        EXPECT_EQ(packet->getErrorCode(), c.error);
        EXPECT_EQ(packet->getErrorOwner(), c.error != 0 ? "Transport Layer" : "");
        EXPECT_EQ(describe(packet->getTelegramBuffer()), c.packetAfter);
        if (c.toUser.empty())
        {
            EXPECT_EQ(user.size(), 0u);
        }
        else
        {
            // Fatal, so that receive() is not called on an empty queue.
            ASSERT_EQ(user.size(), 1u);
            EXPECT_EQ(describe(user.receive()->getBuffer()), c.toUser);
        }
    }
}

// Shows the order inside a cell: the new state is not stored if the action throws.
TEST(KernelForms, ConnectionKeepsItsStateWhenTheCellsActionFails)
{
    // A transport layer that no stack holds: the user's confirmation of a T_Disconnect cannot
    // be handed up, so the action fails and the record stays open.
    ProtocolStack stack;
    // Belongs to no stack, unlike the record, so the failure comes from the layer's own missing
    // stack.
    TransportLayer unattached;
    TransportLayerConnection record(kPeer, &stack);
    record.setState(TransportLayerConnection::OpenIdle);
    const auto packet = telegramPacket(request(disconnectTpdu()), ProtocolPacket::Transmit);
    expectPocoFailure<Poco::NullPointerException>([&] { record.onPacket(unattached, packet); },
                                                               "protocolStack_");
    // Still open after the failure, so the same request could be given again.
    EXPECT_EQ(record.getState(), TransportLayerConnection::OpenIdle);
}

} // namespace kernel_forms

// ----------------------------------------------------------------------------------------------------
// Callers of the frame namespace's free functions: the telegram factory and the APDU factory,
// named unqualified inside tarvo::frame::knx and qualified from outside.

static_assert(std::is_same_v<decltype(&tarvo::frame::knx::factory),
                             std::shared_ptr<tarvo::frame::AbstractProtocolFrame> (*)(
                                 const std::string&, const tarvo::utility::PropertyCollection&)>);
// The address of an overloaded function would be ambiguous here, so each comparison also requires
// that the name has a single form.
static_assert(std::is_same_v<decltype(&tarvo::frame::knx::factoryBuffer),
                             tarvo::frame::Buffer (*)(const std::string&, const tarvo::utility::PropertyCollection&)>);

namespace tarvo::frame::knx {
namespace {

/// The factory as a caller inside the namespace names it.
std::shared_ptr<AbstractProtocolFrame> buildByNameInsideTheFrameNamespace(const std::string& name,
                                                                          const utility::PropertyCollection& keys)
{
    // Neither argument type belongs to this namespace, so the unqualified name is found by the
    // enclosing scope alone. A factory moved elsewhere would stop this from compiling.
    return factory(name, keys);
}

Buffer buildBufferByNameInsideTheFrameNamespace(const std::string& name, const utility::PropertyCollection& keys)
{
    // The same check for the variant that returns a buffer by value.
    return factoryBuffer(name, keys);
}

std::shared_ptr<Buffer> typedApduInsideTheFrameNamespace(const Buffer& apdu)
{
    // Checks the APDU factory's name from inside the namespace; the test compares its result with
    // the qualified call.
    return createPolymorphicAPDU(apdu, true);
}

} // namespace
} // namespace tarvo::frame::knx

// Builds one telegram by four ways and compares the octets, then repeats the calls with a name the
// factory does not know.
TEST(FrameForms, TheTelegramFactoryIsTwoFreeFunctionsOfTheFrameNamespace)
{
    using tarvo::frame::AbstractProtocolFrame;
    using tarvo::frame::Buffer;
    using Bytes = std::vector<std::uint8_t>;
    tarvo::utility::PropertyCollection keys;
    keys.setProperty("property_id", 11);
    // The one key given, property 11, appears as the 0x0B in the fourth octet. The object index 00
    // and the 10 01 for one element from index 1 come from defaults.
    const Bytes propertyValueRead{0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01};

    // A known telegram: the same frame whichever way it is named.
    const std::shared_ptr<AbstractProtocolFrame> outside = tarvo::frame::knx::factory("PropertyValueRead", keys);
    const std::shared_ptr<AbstractProtocolFrame> inside =
        tarvo::frame::knx::buildByNameInsideTheFrameNamespace("PropertyValueRead", keys);
    // Fatal, because both frames are dereferenced below.
    ASSERT_TRUE(outside && inside);
    EXPECT_EQ(outside->getVector(), propertyValueRead);
    EXPECT_EQ(inside->getVector(), propertyValueRead);
    EXPECT_EQ(tarvo::frame::knx::factoryBuffer("PropertyValueRead", keys).getVector(), propertyValueRead);
    EXPECT_EQ(tarvo::frame::knx::buildBufferByNameInsideTheFrameNamespace("PropertyValueRead", keys).getVector(),
              propertyValueRead);

    // An unknown name: an empty pointer and an empty buffer, and no error.
    EXPECT_FALSE(tarvo::frame::knx::factory("NoSuchTelegram", keys));
    EXPECT_FALSE(tarvo::frame::knx::buildByNameInsideTheFrameNamespace("NoSuchTelegram", keys));
    EXPECT_EQ(tarvo::frame::knx::factoryBuffer("NoSuchTelegram", keys).getSize(), 0u);
    // An unknown name gives a buffer of size 0, so a caller has to check the size before using it.
    EXPECT_EQ(tarvo::frame::knx::buildBufferByNameInsideTheFrameNamespace("NoSuchTelegram", keys).getSize(), 0u);

    // The APDU factory stands in the same namespace.
    const Buffer groupValueRead(Bytes{0x00, 0x00});
    const std::shared_ptr<Buffer> typed = tarvo::frame::knx::createPolymorphicAPDU(groupValueRead, true);
    // The cast gives null for a plain buffer, so this shows that the factory chose the class by
    // the APCI in the octets.
    EXPECT_NE(std::dynamic_pointer_cast<tarvo::frame::knx::GroupValueRead>(typed), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<tarvo::frame::knx::GroupValueRead>(
                  tarvo::frame::knx::typedApduInsideTheFrameNamespace(groupValueRead)),
              nullptr);
}

// ----------------------------------------------------------------------------------------------------
// Callers of the telegram model and of the KNXnet/IP structures, written to their published
// forms: a caller's own declaration of a telegram type, the EMI2 PDU scaffold by its global
// name, the object-link base on its own, the device DIBs' static forms with the device fields
// and the structure length read through a pointer into the frame.

namespace tarvo::knx {

// A caller may declare a telegram type itself: it is a class template of its own.
template <class T>
class Memory_Read_Scaffold;
// Like the declaration above, this compiles only while the library's own name is a class template
// with one type parameter. An alias template could not be declared again this way.
template <class T>
class GroupValue_Response_Scaffold;

} // namespace tarvo::knx

namespace telegram_forms {

using tarvo::knx::ApplicationRequestTelegram;
using tarvo::knx::ApplicationResponseTelegram;
using tarvo::knx::ApplicationTelegramScaffold;
using MemoryReadInstance = ApplicationTelegramScaffold<ApplicationRequestTelegram, 0x200, tarvo::knx::Memory_Read_Formatter>;
using MemoryRead = tarvo::knx::Memory_Read_Scaffold<ApplicationRequestTelegram>;

// A named telegram type derives from its scaffold instance and adds no field.
static_assert(!std::is_same_v<MemoryRead, MemoryReadInstance>);
// Together with the line above it: a derived class and not another name for the instance, which is
// what makes the forward declaration possible.
static_assert(std::is_base_of_v<MemoryReadInstance, MemoryRead>);
static_assert(sizeof(MemoryRead) == sizeof(MemoryReadInstance));
static_assert(std::is_default_constructible_v<MemoryRead>);
// The group value response exists over both base telegrams.
static_assert(std::is_base_of_v<ApplicationTelegramScaffold<ApplicationRequestTelegram, 0x040, tarvo::knx::GreedyFormatter>,
                                tarvo::knx::GroupValue_Response_Scaffold<ApplicationRequestTelegram>>);
// The same APCI 0x040 serves both directions. The base telegram class is the one difference
// between the two checks.
static_assert(std::is_base_of_v<ApplicationTelegramScaffold<ApplicationResponseTelegram, 0x040, tarvo::knx::GreedyFormatter>,
                                tarvo::knx::GroupValue_Response_Scaffold<ApplicationResponseTelegram>>);

// The EMI2 PDU scaffold stands in the global namespace.
static_assert(std::is_base_of_v<tarvo::knx::emi2::Abstract_A_PDU, ::A_PDU_Scaffold<tarvo::knx::Memory_Read_Formatter, 512u>>);

} // namespace telegram_forms

// Fills a memory read through its named type, writes it, and reads it back. The same octets are
// then offered to the response type, which has to refuse them.
TEST(TelegramForms, ANamedTelegramTypeIsUsedAsItsScaffold)
{
    using namespace telegram_forms;
    using tarvo::test::hex;
    using tarvo::test::written;
    MemoryRead read;
    read.setDestAddress(0x110A);
    // The count shares the octet with the APCI: 0x200 and 2 are written as 02 02.
    read.setDataByte(2);
    read.getPayload().setAddress(0x0060);
    // An implicit conversion to the base, which is how code written for the scaffold accepts the
    // named type.
    MemoryReadInstance& scaffold = read;
    EXPECT_EQ(scaffold.getApci(), 0x200);
    // The length octet 03 counts what follows the first APCI octet: the 02 with the count and the
    // address 00 60.
    const std::vector<std::uint8_t> wire = hex("11 00 BC 60 00 00 11 0A 03 02 02 00 60");
    EXPECT_EQ(written(read), wire);

    // Reads the octets just written, so writer and reader are checked against each other as well
    // as against the fixed text.
    tarvo::knx::FormatterReader<MemoryRead> back(wire);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.getPayload().getAddress(), 0x0060);
    tarvo::knx::FormatterReader<tarvo::knx::Memory_Read_Scaffold<ApplicationResponseTelegram>> asResponse(wire);
    EXPECT_FALSE(asResponse.isValid()) << "message code 0x11 is no L_Data.ind";
}

TEST(TelegramForms, TheApduScaffoldIsUsedThroughItsAbstractPdu)
{
    using tarvo::test::hex;
    using tarvo::test::written;
    // Held by a shared pointer, because the telegram below takes the PDU that way. The double
    // colon asks for the global name.
    auto read = std::make_shared<::A_PDU_Scaffold<tarvo::knx::Memory_Read_Formatter, 512u>>();
    // APCI and count go through the abstract base, while the payload needs the concrete type,
    // hence the two ways to one object.
    tarvo::knx::emi2::Abstract_A_PDU& pdu = *read;
    EXPECT_EQ(pdu.getApci(), 0x200);
    pdu.setApciData(2);
    read->getPayload().setAddress(0x0060);
    EXPECT_EQ(pdu.size(), 2u);

    tarvo::knx::GenericTelegram<tarvo::knx::emi2::GenericTDataFrame, 0x41, false, true> request;
    // From here on the telegram writes this PDU as its body; the count and the address set above
    // show up as 02 02 00 60.
    request.setAPDUFormatter(read);
    // The octet 63 joins the hop count 6 with the length 3, whereas the cEMI form above spends an
    // octet on each.
    EXPECT_EQ(written(request), hex("41 BC 00 00 00 00 63 02 02 00 60"));
    EXPECT_TRUE(request.isValid());
}

// The base keeps its fields as plain values. Setting them changes what the getters return, but
// neither its size nor the octets it writes.
TEST(TelegramForms, TheObjectLinkBaseIsARowOfItsOwnWithNoWireFields)
{
    tarvo::knx::AbstractObjectLinkFunction link;
    EXPECT_EQ(link.size(), 0u);
    EXPECT_EQ(tarvo::test::written(link), std::vector<std::uint8_t>{});
    EXPECT_EQ(link.getFlags(), 0);
    EXPECT_EQ(link.getGroupAddress(), 0);
    EXPECT_EQ(link.getGroupObjectIndex(), 0);
    // An unset serial number is six zero octets and not an empty list.
    EXPECT_EQ(link.getSerialNumber().toVector(), std::vector<std::uint8_t>(6, 0));
    link.setFlags(0x05);
    link.setGroupAddress(0x0901);
    link.setGroupObjectIndex(7);
    EXPECT_EQ(link.getFlags(), 0x05);
    EXPECT_EQ(link.getGroupAddress(), 0x0901);
    EXPECT_EQ(link.getGroupObjectIndex(), 7);
    EXPECT_EQ(link.size(), 0u) << "the fields stay out of its child list";
}

TEST(FrameForms, TheDeviceDibsStaticFormsTakeAndWriteTheDeviceFields)
{
    using Bytes = std::vector<std::uint8_t>;
    using tarvo::frame::knxnetip::DeviceInformationDIB;
    using tarvo::frame::knxnetip::ExtendedDeviceInformationDIB;
    using tarvo::test::keysOf;
    // Filled by a static operation from separate values, so no DIB object and no octets are
    // needed.
    tarvo::utility::PropertyCollection device;
    DeviceInformationDIB::toPropertyCollection(device, std::uint8_t{0x02}, std::uint8_t{0x01}, std::uint16_t{0x110A},
                                               std::uint16_t{0x0001}, Bytes{0, 0xC5, 1, 2, 3, 4},
                                               std::uint32_t{0xE000170C}, Bytes{0x02, 0, 0, 0, 0, 0x01},
                                               std::string("line coupler"));
    // Eight arguments give eight keys, expected here in alphabetical order. The exact comparison
    // also fails on an additional key.
    EXPECT_EQ(keysOf(device), (std::vector<std::string>{"device_friendly_name", "device_status",
                                                        "individual_address", "mac", "medium",
                                                        "project_installation_id", "routing_multicast_address",
                                                        "serial_number"}));
    // extract requires the stored type to be exactly this one, so a status kept as a wider number
    // would throw.
    EXPECT_EQ(device.getProperty("device_status").extract<std::uint8_t>(), 0x01);
    EXPECT_EQ(device.getProperty("serial_number").extract<Bytes>(), (Bytes{0, 0xC5, 1, 2, 3, 4}));

    tarvo::utility::PropertyCollection extended;
    ExtendedDeviceInformationDIB::toPropertyCollection(extended, std::uint8_t{0x01}, std::uint16_t{254},
                                                       std::uint16_t{0x091A});
    // Three arguments and three keys; the DIB adds nothing of its own.
    EXPECT_EQ(keysOf(extended), (std::vector<std::string>{"device_descriptor_type0", "maximal_local_apdu_length",
                                                          "medium_status"}));
    EXPECT_EQ(extended.getProperty("medium_status").extract<std::uint8_t>(), 0x01);
}

// Reads a length octet through a pointer into the message and checks the exact form of the
// operation.
TEST(FrameForms, TheServiceFrameReadsAStructureLengthThroughAPointer)
{
    // The header gives the total length 00 0A, ten octets. The body begins after the six octets of
    // the header with 04, the length of its first structure.
    std::vector<std::uint8_t> octets = tarvo::test::hex("06 10 04 21 00 0A 04 15 09 00");
    const tarvo::frame::ip::TunnellingAck ack(octets.data(), octets.size(), false);
    // Points into the frame's octets, so it may be used only as long as the frame and its octets
    // exist.
    const std::uint8_t* body = ack.messageBody();
    EXPECT_EQ(ack.structureLength(body), 4);
    static_assert(std::is_same_v<decltype(ack.structureLength(body)), std::uint8_t>);
    // Names the parameter and the const qualifier, so this assignment compiles only if the
    // declared form matches. It is taken from the base class and called on the derived frame.
    std::uint8_t (tarvo::frame::ip::ServiceFrame::*form)(const std::uint8_t*) const =
        &tarvo::frame::ip::ServiceFrame::structureLength;
    EXPECT_EQ((ack.*form)(body), 4);
}

// ----------------------------------------------------------------------------------------------------
// Callers of the model's forms as they are declared: the services' typed views, the
// programming-mode read's receive handler and the RF frame view.

namespace model_forms {

using Bytes = std::vector<std::uint8_t>;
using Addresses = std::vector<std::uint16_t>;

/// One setter and its getter of a view V over service S, called through member pointers of the
/// declared forms: the getter gives back what the setter stored, and the key holds a value of
/// exactly type T.
template <class S, class V, class T, class Setter>
void expectRoundTrip(Setter set, T (V::*get)() const, const std::string& key, const T& value)
{
    // Made new for each call, so a value left by another setter cannot stand in for the one
    // tested.
    S service;
    // The view works on the service it is given: what the setter writes through the view is read
    // below from the service itself.
    V view(service);
    (view.*set)(value);
    EXPECT_EQ((view.*get)(), value);
    // Checked besides the getter, because a getter could convert: a number stored as int would
    // still read back correctly.
    EXPECT_TRUE(service.getProperty(key).type() == typeid(T)) << key;
}

/// A list setter: takes the list by reference to const.
template <class S, class V, class T>
void expectListSetter(void (V::*set)(const T&), T (V::*get)() const, const std::string& key, const T& value)
{
    // S has to be named by the caller, while V and T follow from the member pointers. A setter
    // that took its list by value would not match the parameter.
    expectRoundTrip<S>(set, get, key, value);
}

/// A number setter: takes the number by value.
template <class S, class V, class T>
void expectNumberSetter(void (V::*set)(T), T (V::*get)() const, const std::string& key, T value)
{
    // T is deduced from setter, getter and value, and the three must agree. That is why the
    // callers write std::uint16_t{0xFFFF}: a plain 0xFFFF is an int and would not compile.
    expectRoundTrip<S>(set, get, key, value);
}

struct SetterCase
{
    const char* what;
    // Holds the complete check, since each row works with other service, view and value types that
    // one table could not otherwise store.
    std::function<void()> check;
};

} // namespace model_forms

// Runs a table of setters, each with its getter and the key it writes. The prefix input or output
// in the key follows the _In or _Out view.
TEST(ModelFormsServiceViews, SettersTakeListsByReferenceAndNumbersByValue)
{
    using namespace tarvo::services;
    using model_forms::Addresses;
    using model_forms::Bytes;
    using model_forms::expectListSetter;
    using model_forms::expectNumberSetter;
    using Results = std::vector<std::vector<std::uint8_t>>;
    // Captured by reference in the rows below, which run before it goes out of scope.
    const Bytes serial{0x00, 0x01, 0x02, 0x03, 0x04, 0x05};

    const model_forms::SetterCase cases[] = {
        {"IndividualAddressSerialNumberRead_In::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberRead>(&IndividualAddressSerialNumberRead_In::setSerialNumber,
                                                                 &IndividualAddressSerialNumberRead_In::getSerialNumber,
                                                                 "input.SerialNumber", serial);
         }},
        {"IndividualAddressSerialNumberRead_Out::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberRead>(
                 &IndividualAddressSerialNumberRead_Out::setSerialNumber,
                 &IndividualAddressSerialNumberRead_Out::getSerialNumber, "output.SerialNumber", serial);
         }},
        {"IndividualAddressSerialNumberWrite_In::setSerialNumber",
         [&] {
             expectListSetter<IndividualAddressSerialNumberWrite>(
                 &IndividualAddressSerialNumberWrite_In::setSerialNumber,
                 &IndividualAddressSerialNumberWrite_In::getSerialNumber, "input.SerialNumber", serial);
         }},
        {"IndividualAddressProgModeRead_Out::setIndividualAddresses",
         [] {
             // The list holds an address twice and 0xFFFF; both have to come back as given,
             // without sorting or removing duplicates.
             expectListSetter<IndividualAddressProgModeRead>(
                 &IndividualAddressProgModeRead_Out::setIndividualAddresses,
                 &IndividualAddressProgModeRead_Out::getIndividualAddresses, "output.IndividualAddresses",
                 Addresses{0x1101, 0x1101, 0xFFFF});
         }},
        {"SystemNetworkParameterRead_In::setTestInfo",
         [] {
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_In::setTestInfo,
                                                          &SystemNetworkParameterRead_In::getTestInfo,
                                                          "input.TestInfo", Bytes{0x01, 0x02});
         }},
        {"SystemNetworkParameterRead_Out::setIndividualAddresses",
         [] {
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_Out::setIndividualAddresses,
                                                          &SystemNetworkParameterRead_Out::getIndividualAddresses,
                                                          "output.IndividualAddresses", Addresses{0x1203});
         }},
        {"SystemNetworkParameterRead_Out::setTestInfoAndResults",
         [] {
             // A list of lists whose second entry is empty; it must be kept and not dropped.
             expectListSetter<SystemNetworkParameterRead>(&SystemNetworkParameterRead_Out::setTestInfoAndResults,
                                                          &SystemNetworkParameterRead_Out::getTestInfoAndResults,
                                                          "output.TestInfoAndResults", Results{{0x01, 0xAA}, {}});
         }},
        {"NetworkParameterWriteBroadcast_In::setValue",
         [] {
             // Eleven octets of 0x5A, showing that a value longer than a few octets is stored
             // whole.
             expectListSetter<NetworkParameterWriteBroadcast>(&NetworkParameterWriteBroadcast_In::setValue,
                                                              &NetworkParameterWriteBroadcast_In::getValue,
                                                              "input.Value", Bytes(11, 0x5A));
         }},
        {"SystemNetworkParameterWrite_In::setValue",
         [] {
             expectListSetter<SystemNetworkParameterWrite>(&SystemNetworkParameterWrite_In::setValue,
                                                           &SystemNetworkParameterWrite_In::getValue, "input.Value",
                                                           Bytes{0x00});
         }},
        {"IndividualAddressProgModeRead_In::setWaitTime",
         [] {
             // Zero is a value like any other here: it has to be stored under the key and not
             // treated as unset. The suffix makes it the unsigned type the setter declares.
             expectNumberSetter<IndividualAddressProgModeRead>(&IndividualAddressProgModeRead_In::setWaitTime,
                                                               &IndividualAddressProgModeRead_In::getWaitTime,
                                                               "input.WaitTime", 0u);
         }},
        {"IndividualAddressSerialNumberRead_Out::setIndividualAddress",
         [] {
             expectNumberSetter<IndividualAddressSerialNumberRead>(
                 &IndividualAddressSerialNumberRead_Out::setIndividualAddress,
                 &IndividualAddressSerialNumberRead_Out::getIndividualAddress, "output.IndividualAddress",
                 std::uint16_t{0xFFFF});
         }},
        {"DeviceDescriptorType0Read_Out::setMaskVersion",
         [] {
             // The cast gives the value the setter's own type, since the literal alone is an int
             // and the deduction would fail.
             expectNumberSetter<DeviceDescriptorType0Read>(&DeviceDescriptorType0Read_Out::setMaskVersion,
                                                           &DeviceDescriptorType0Read_Out::getMaskVersion,
                                                           "output.MaskVersion", static_cast<unsigned short>(0x0705));
         }},
        {"SystemNetworkParameterWrite_In::setPropertyId",
         [] {
             expectNumberSetter<SystemNetworkParameterWrite>(&SystemNetworkParameterWrite_In::setPropertyId,
                                                             &SystemNetworkParameterWrite_In::getPropertyId,
                                                             "input.PropertyId", std::uint16_t{0x0ABC});
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(ModelFormsServiceViews, ListSetterTakesATemporary)
{
    using namespace tarvo::services;
    using model_forms::Addresses;

    // A caller may hand the list over as it builds it; the view keeps its own copy.
    SystemNetworkParameterRead read;
    SystemNetworkParameterRead_Out out(read);
    // The temporary list ends with this statement, so the append and the read after it depend on
    // the view's copy.
    out.setIndividualAddresses({0x1101});
    // Adds to the stored list rather than replacing it, giving both addresses in the order they
    // were set.
    out.appendIndividualAddress(0x1102);
    EXPECT_EQ(out.getIndividualAddresses(), (Addresses{0x1101, 0x1102}));
}

// Feeds the handler by hand while a read is running and afterwards, and compares what the read has
// collected.
TEST(ModelFormsProgModeRead, ReceiveHandlerTakesAPacketPointer)
{
    using namespace tarvo::services;
    using model_forms::Addresses;
    using model_forms::Bytes;

    // The exact pointer type fixes that the packet is taken as a shared pointer by value.
    void (IndividualAddressProgModeRead::*handler)(std::shared_ptr<tarvo::connector::Packet>) =
        &IndividualAddressProgModeRead::onRxPacket;

    using tarvo::connector::Packet;
    using tarvo::test::SimulatedRemoteDevices;
    // Builds a valid answer from the given device. The octets 01 40 carry the response's APCI,
    // 0x140; the rejected telegram further down has 01 00 instead.
    const auto response = [](std::uint16_t source) {
        return std::make_shared<Packet>(SimulatedRemoteDevices::indication(source, 0, {0x01, 0x40}, true));
    };

    // Between the request and the end of the wait, what the handler is given is what the read
    // collects: a valid A_IndividualAddress_Response counts, nothing else does.
    tarvo::test::ServiceBench bench;
    IndividualAddressProgModeRead read(bench.servicePort);
    // run blocks the test's thread for its waiting time, so the packets have to come from a second
    // one.
    std::thread caller([&] {
        // Waits until the request is out, because packets given before that would fall outside the
        // collecting time. In a lambda a failed ASSERT leaves only the lambda; the join below
        // still works.
        ASSERT_TRUE(tarvo::test::eventually([&] { return !bench.sentRequests().empty(); }, 5000));
        (read.*handler)(nullptr);
        (read.*handler)(std::make_shared<Packet>(Bytes{0x29, 0x00}));
        (read.*handler)(std::make_shared<Packet>(SimulatedRemoteDevices::indication(0x1204, 0, {0x01, 0x00}, true)));
        (read.*handler)(response(0x1203));
        (read.*handler)(response(0x1203));
    });
    // The time has to be long enough for the thread above to see the request and hand over its
    // five packets.
    read.run(1000);
    // Joined before the result is read and before the objects it captured by reference go.
    caller.join();
    // Of the five packets the null one, the two-octet one and the one with APCI 0x100 are left
    // out. The two equal answers are both kept, so two devices with one address can be noticed.
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), (Addresses{0x1203, 0x1203}));

    // Outside a run the handler drops nothing it cannot read and keeps nothing for the next run.
    EXPECT_NO_THROW((read.*handler)(nullptr));
    EXPECT_NO_THROW((read.*handler)(response(0x1205)));
    // A new run with no waiting time: the list is empty afterwards, so the answer from 0x1205
    // given between the runs was not saved for it.
    read.run(0);
    EXPECT_EQ(IndividualAddressProgModeRead_Out(read).getIndividualAddresses(), Addresses{});
}

TEST(ModelFormsRf, AnRfFrameIsAProtocolFrame)
{
    using tarvo::frame::AbstractProtocolFrame;
    using tarvo::frame::Buffer;
    using tarvo::frame::knx::Busmonitor;
    using tarvo::frame::knx::Rf;
    using model_forms::Bytes;
    // The conversion to the base is what lets code that knows nothing of RF hold and query the
    // frame.
    static_assert(std::is_base_of_v<AbstractProtocolFrame, Rf>);

    Bytes octets{0x11, 0x44, 0xFF, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0xC1,
                 0xC2, 0x05, 0x11, 0x01, 0x00, 0x01, 0x63, 0x00, 0x80, 0xC3, 0xC4};
    // Copy makes the frame hold octets of its own, and the original list stays available for the
    // comparison below.
    Rf rf(octets.data(), octets.size(), Buffer::Copy);

    // The frame's operations through its base, as a frame decoder holds it.
    const AbstractProtocolFrame& frame = rf;
    EXPECT_TRUE(frame.isValid());
    tarvo::utility::PropertyCollection decoded;
    frame.toPropertyCollection(decoded);
    // The decoded name is that of the busmonitor form and the message code 16 is 0x10, so decoding
    // goes through the conversion tested further down.
    EXPECT_EQ(decoded.getProperty("frame.name").convert<std::string>(), "Busmonitor");
    EXPECT_EQ(decoded.getProperty("message_code").convert<unsigned int>(), 16u);
    // The raw data stays the received octets, unlike the name and the code, which come from the
    // converted form.
    EXPECT_EQ(decoded.getProperty("frame.data").extract<Bytes>(), octets);

    // The conversion: an L_Raw.req in the busmonitor layout behind the RF info block.
    const Busmonitor cemi = rf.toCEmi();
    EXPECT_EQ(cemi.getMessageCode(), 0x10);
    // The ten octets of additional information are the RF info block, whose first and last octets
    // are checked below.
    EXPECT_EQ(cemi.getAdditionalInfoLength(), 10);
    // Counted from 0, octets 13 and 14 of the input hold the source 11 01, and octets 15 and 16
    // the destination 00 01.
    EXPECT_EQ(cemi.getSource(), 0x1101);
    EXPECT_EQ(cemi.getDestination(), 0x0001);
    const Rf::InfoBlock info = rf.infoBlock();
    EXPECT_EQ(info[0], 0x02);
    EXPECT_EQ(info[9], 0x01);

    // A frame made without octets: twelve octets with 44 FF preset and zeros elsewhere. It can be
    // written but does not count as valid.
    const Rf fresh;
    EXPECT_EQ(fresh.getVector(), (Bytes{0x00, 0x44, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(static_cast<const AbstractProtocolFrame&>(fresh).isValid());
}

// ----------------------------------------------------------------------------------------------------
// The access-port facade, the service-port facade and the module configuration used the way a
// caller written against their declared forms uses them: the telegram inspectors as static
// members of VanticAccess, the free telegram guard, the process-wide key counter of the
// access-port registry, the registries' plain references and the module configuration's frame.

namespace facade_forms {

using tarvo::test::Bytes;
using tarvo::test::hex;

/// What the inspectors answer for one telegram.
struct InspectionRow
{
    const char* name;
    Bytes telegram;
    unsigned char messageCode;
    unsigned short source;
    unsigned short destination;
    // A group service is given without the value bits that share its low octet, so 00 81 answers
    // 0x080. The secure telegram's 03 F1 is answered whole as 0x3F1.
    unsigned short apci;
    // Decided by the top bit of the second control octet, which is set in the E0 rows and clear in
    // the 60 rows.
    bool group;
    bool groupRead;
    bool groupWrite;
    bool groupResponse;
    bool dataSecure;
    /// The group value and whether it travels in the APCI octet; code 4118 for a telegram
    /// that carries none.
    int groupDataCode;
    // Always whole octets: a compressed value is taken from the low six bits, 0x81 giving 01, and
    // a longer one from the octets after the APCI.
    Bytes groupData;
    bool compressed;
};

/// cEMI telegrams of the host's kinds: message code, no additional information, control
/// fields, source, destination, NPDU length, TPCI/APCI, payload.
const InspectionRow InspectionRows[] = {
    {"GroupValue_Write, compressed", hex("29 00 BC E0 11 05 0A 03 01 00 81"), 0x29, 0x1105, 0x0A03, 0x080, true,
     false, true, false, false, TARVO_OK, hex("01"), true},
    {"GroupValue_Write of two octets", hex("11 00 BC E0 11 05 0A 03 03 00 80 0C 1A"), 0x11, 0x1105, 0x0A03, 0x080,
     true, false, true, false, false, TARVO_OK, hex("0C 1A"), false},
    {"GroupValue_Response of one octet", hex("29 00 BC E0 11 05 0A 03 02 00 40 2A"), 0x29, 0x1105, 0x0A03, 0x040,
     true, false, false, true, false, TARVO_OK, hex("2A"), false},
    {"GroupValue_Read", hex("11 00 BC E0 00 00 0A 03 01 00 00"), 0x11, 0x0000, 0x0A03, 0x000, true, true, false,
     false, false, 4118, {}, false},
    {"KNX Data Security", hex("29 00 B0 60 11 05 11 0A 02 03 F1 10"), 0x29, 0x1105, 0x110A, 0x3F1, false, false,
     false, false, true, 4118, {}, false},
    {"T_Connect", hex("29 00 B0 60 11 05 11 0A 00 80"), 0x29, 0x1105, 0x110A, 0x000, false, false, false, false,
     false, 4118, {}, false},
};

/// The access-port handle of a test, released when the test ends.
class AccessPortHandle
{
public:
    // Draws a handle from the shared registry; the destructor releases it on each way out of a
    // test, a fatal assertion included.
    AccessPortHandle() : _handle(VanticAccessHolder::instance().create()) {}
    ~AccessPortHandle() { VanticAccessHolder::instance().release(_handle); }
    // Copying is ruled out, as each copy would release the one handle again.
    AccessPortHandle(const AccessPortHandle&) = delete;
    AccessPortHandle& operator=(const AccessPortHandle&) = delete;

    int handle() const { return _handle; }

private:
    int _handle;
};

// An empty callback: registering it yields a key, and no telegram is expected.
void ignoreTelegram(const unsigned char*, unsigned int, void*) {}

} // namespace facade_forms

using namespace facade_forms;

// Asks each inspector about each telegram through the class name alone. Return code and output are
// checked separately, so a wrong value is not hidden by a success code.
TEST(FacadeForms, TheInspectorsAreStaticMembersOfTheFacade)
{
    for (const InspectionRow& row : InspectionRows)
    {
        SCOPED_TRACE(row.name);
        const unsigned char* telegram = row.telegram.data();
        const unsigned int length = static_cast<unsigned int>(row.telegram.size());

        unsigned char messageCode = 0;
        unsigned short source = 0;
        unsigned short destination = 0;
        // Set to 0xFFFF because 0x000 is a correct answer for two rows; an output left unwritten
        // then stands out.
        unsigned short apci = 0xFFFF;
        EXPECT_EQ(VanticAccess::getMessageCode(telegram, length, &messageCode), TARVO_OK);
        EXPECT_EQ(VanticAccess::getSrcAddress(telegram, length, &source), TARVO_OK);
        EXPECT_EQ(VanticAccess::getDestAddress(telegram, length, &destination), TARVO_OK);
        EXPECT_EQ(VanticAccess::getAPCI(telegram, length, &apci), TARVO_OK);
        EXPECT_EQ(messageCode, row.messageCode);
        EXPECT_EQ(source, row.source);
        EXPECT_EQ(destination, row.destination);
        EXPECT_EQ(apci, row.apci);

        const bool group = VanticAccess::isGroup(telegram, length);
        const bool groupRead = VanticAccess::isGroupRead(telegram, length);
        const bool groupWrite = VanticAccess::isGroupWrite(telegram, length);
        const bool groupResponse = VanticAccess::isGroupResponse(telegram, length);
        const bool dataSecure = VanticAccess::isDataSec(telegram, length);
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(groupRead, row.groupRead);
        EXPECT_EQ(groupWrite, row.groupWrite);
        EXPECT_EQ(groupResponse, row.groupResponse);
        EXPECT_EQ(dataSecure, row.dataSecure);

        unsigned char data[8] = {};
        // Carries the room available into the call and the number of octets out of it.
        unsigned int dataLength = sizeof data;
        // The reverse of what the row expects, so the later comparison fails if the call did not
        // write it.
        bool compressed = !row.compressed;
        const int dataCode = VanticAccess::getGroupData(telegram, length, data, &dataLength);
        EXPECT_EQ(dataCode, row.groupDataCode);
        // Expected to agree with getGroupData on the code: the question makes sense only for a
        // telegram with a group value.
        EXPECT_EQ(VanticAccess::isCompressedGroupData(telegram, length, &compressed), row.groupDataCode);
        // For code 4118 the row has no value to compare, so the outputs are left out.
        if (row.groupDataCode == TARVO_OK)
        {
            EXPECT_EQ(Bytes(data, data + dataLength), row.groupData);
            EXPECT_EQ(compressed, row.compressed);
        }

        // None of these telegrams carries KNX RF additional information.
        unsigned char serialNumber[6] = {};
        // The missing serial number is answered with a code here, while the guard tested below
        // throws with the same number 0x1000.
        EXPECT_EQ(VanticAccess::getSerialNumber(telegram, length, serialNumber), 0x1000);
    }
}

// A predicate can answer only true or false, so a telegram it cannot inspect counts as false. The
// recorder checks that this path does not also report an error.
TEST(FacadeForms, ThePredicatesAnswerFalseForNoTelegramAndRecordNothing)
{
    tarvo::test::ErrorCallbackRecorder errors;
    EXPECT_FALSE(VanticAccess::isGroup(nullptr, 0));
    EXPECT_FALSE(VanticAccess::isDataSec(nullptr, 11));
    const Bytes write = hex("29 00 BC E0 11 05 0A 03 01 00 81");
    // The octets are those of a real group write; the length 0 alone makes the answer false.
    EXPECT_FALSE(VanticAccess::isGroupWrite(write.data(), 0));
    EXPECT_TRUE(errors.take().empty());
}

// Runs the guard on four pointer and length pairs. The last row's empty outcome means that it
// returns without throwing.
TEST(FacadeForms, TheTelegramGuardIsAFreeFunction)
{
    const unsigned char octet = 0x29;
    const struct
    {
        const char* name;
        const unsigned char* telegram;
        unsigned int length;
        tarvo::test::Outcome expected;
    } rows[] = {
        {"null telegram", nullptr, 1, {typeid(tarvo::access::AccessPortException), 0x1000, "Null Telegram Pointer"}},
        {"null telegram of length 0", nullptr, 0,
         {typeid(tarvo::access::AccessPortException), 0x1000, "Null Telegram Pointer"}},
        {"length 0", &octet, 0, {typeid(tarvo::access::AccessPortException), 0x1000, "Invalid Telegram Exception"}},
        {"one octet", &octet, 1, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        tarvo::test::expectOutcome(tarvo::test::outcomeOf([&] { checkTelegramPointer(row.telegram, row.length); }),
                                   row.expected);
    }
}

// Draws keys directly and through three kinds of registration and expects consecutive numbers:
// second + 1 for the access port up to second + 4 for the last direct call. A key drawn elsewhere
// in between would break the sums.
TEST(FacadeForms, OneCounterNumbersHandlesAndCallbackKeysInTurn)
{
    const unsigned int first = VanticAccessHolder::getNextCallbackKey();
    const unsigned int second = VanticAccessHolder::getNextCallbackKey();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(second, first + 1);

    // An access-port handle, a telegram-callback key and a service-port handle take the next
    // keys of the same counter.
    const AccessPortHandle accessPort;
    EXPECT_EQ(static_cast<unsigned int>(accessPort.handle()), second + 1);
    VanticAccess& access = VanticAccessHolder::instance().get(accessPort.handle());
    unsigned int callbackKey = 0;
    ASSERT_EQ(access.registerTelegramCallback(&ignoreTelegram, nullptr, 0, &callbackKey), TARVO_OK);
    EXPECT_EQ(callbackKey, second + 2);
    // A service port can be created with 0, before an access port is bound to it; it takes its
    // number from the counter all the same.
    const int servicePort = VanticServicePortHolder::instance().create(0);
    EXPECT_EQ(static_cast<unsigned int>(servicePort), second + 3);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), second + 4);
    EXPECT_EQ(VanticServicePortHolder::instance().erase(servicePort), 1);
    EXPECT_EQ(access.removeTelegramCallback(callbackKey), TARVO_OK);

    // After 2147483647 the counter starts again at 1.
    const unsigned int resume = VanticAccessHolder::getNextCallbackKey();
    // One below the largest value, because the counter adds one before handing a key out.
    VanticAccessHolder::setLastKey(std::numeric_limits<std::int32_t>::max() - 1);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 2147483647u);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 1u);
    EXPECT_EQ(VanticAccessHolder::getNextCallbackKey(), 2u);
    // Go on above every key handed out before.
    VanticAccessHolder::setLastKey(static_cast<int>(resume));
}

// Shows that the registries return the stored objects themselves, and what they do when a handle
// is unknown to them.
TEST(FacadeForms, TheRegistriesHandOutPlainReferences)
{
    const AccessPortHandle accessPort;
    VanticAccessHolder& accessPorts = VanticAccessHolder::instance();
    VanticAccess& access = accessPorts.get(accessPort.handle());
    // The same address on a second call means that no copy is made.
    EXPECT_EQ(&accessPorts.get(accessPort.handle()), &access);
    std::shared_ptr<tarvo::access::KnxPort> port = access.getAccessPort();
    EXPECT_EQ(port, nullptr) << "no port before the first open";

    VanticServicePortHolder& servicePorts = VanticServicePortHolder::instance();
    const int handle = servicePorts.create(0);
    ASSERT_GT(handle, 0);
    VanticServicePort& servicePort = servicePorts.get(handle);
    EXPECT_EQ(&servicePorts.get(handle), &servicePort);
    // Nothing is bound to a service port created with 0, so the access fails with its own
    // exception type and code, unlike an unknown handle.
    const auto unbound = tarvo::test::outcomeOf([&] { servicePort.getServicePort(); });
    EXPECT_EQ(unbound.type, typeid(tarvo::services::ServicePortNotSetException));
    EXPECT_EQ(unbound.code, 8194);
    EXPECT_EQ(servicePorts.erase(handle), 1);

    const struct
    {
        const char* name;
        std::function<void()> call;
        int code;
    } unknown[] = {
        {"a service-port handle", [&] { accessPorts.get(handle); }, TARVO_ERROR_UNKNOWN_ACCESS_PORT},
        {"access port 0", [&] { accessPorts.get(0); }, TARVO_ERROR_UNKNOWN_ACCESS_PORT},
        {"erased service port", [&] { servicePorts.get(handle); }, TARVO_ERROR_UNKNOWN_SERVICE_PORT},
        {"service port -1", [&] { servicePorts.get(-1); }, TARVO_ERROR_UNKNOWN_SERVICE_PORT},
    };
    for (const auto& row : unknown)
    {
        SCOPED_TRACE(row.name);
        const auto outcome = tarvo::test::outcomeOf(row.call);
        // Type and text are the same for both registries, so a caller has to look at the code to
        // learn which handle was wrong.
        EXPECT_EQ(outcome.type, typeid(tarvo::access::AccessPortException));
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.text, "tarvoAccess exception");
    }
}

TEST(FacadeForms, TheModuleConfigurationIsAPlainClassThatItsFrameRunsOn)
{
    using tarvo::moduleconfig::ModuleConfig;
    using tarvo::moduleconfig::OperationFrame;
    static_assert(!std::is_polymorphic<ModuleConfig>::value, "the module configuration has no virtual operations");
    // A plain function pointer type, which only a static member function has. The comparison fixes
    // the parameters and the int result as well.
    static_assert(std::is_same<decltype(&OperationFrame::run),
                               int (*)(ModuleConfig&, OperationFrame::Operation, const OperationFrame::Steps&)>::value,
                  "the frame runs on the module configuration");

    ModuleConfig& config = ModuleConfig::instance();
    // Saved because the configuration is a single object for the process and other tests use it
    // too.
    const int servicePort = config.getServicePort();
    // -1 is no valid handle, so the lookup inside the frame fails before any step.
    config.setServicePort(-1);
    bool stepsRan = false;
    const auto outcome = tarvo::test::outcomeOf([&] {
        OperationFrame::run(config, OperationFrame::Operation::ReadFdskLock, [&](VanticServicePort&) {
            // Records that the steps were entered. The flag stays false if the frame resolves the
            // service port first.
            stepsRan = true;
            return 0;
        });
    });
    // Put back before the expectations; outcomeOf has caught the exception, so this line is
    // reached.
    config.setServicePort(servicePort);
    EXPECT_EQ(outcome.type, typeid(tarvo::access::AccessPortException));
    // The registry's own code comes through the frame unchanged.
    EXPECT_EQ(outcome.code, TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    EXPECT_FALSE(stepsRan);
}
