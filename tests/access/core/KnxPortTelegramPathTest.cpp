#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TransportPacket.h"
#include "stack/core/AbstractStack.h"
#include "support/EventRecorder.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyMeta.h"

#include <Poco/Dynamic/Var.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

using namespace tarvo;
using access::KnxPacket;
using access::KnxPort;
using test::Bytes;
using test::hex;
using test::hexText;
using test::SimulatedRemoteDevices;

namespace {

const Bytes kOwnDomain = hex("00 12 AB 3C 4D 5E");
const Bytes kSerialNumber = hex("00 C5 01 02 03 04");

long countOf(const test::EventRecorder& events, unsigned long event)
{
    const auto all = events.events();
    return std::count(all.begin(), all.end(), event);
}

/// Takes what the connector's main receive queue holds now, as text.
std::vector<std::string> takeQueued(connector::QueueConnector& connector)
{
    std::vector<std::string> out;
    for (std::size_t i = 0, n = connector.rxQueueSize(); i < n; ++i)
        out.push_back(hexText(connector.waitReceive(100)->getBuffer()));
    return out;
}

/// A port on a simulated RF interface: the open sequence reads the medium, the RF domain
/// address and the serial number from the interface's properties. The port and its layer
/// chain keep what they receive in their receive queues.
struct RfBench
{
    RfBench()
    {
        port.enableSignals(true);
        port.askInterface = true;
        port.bus.addModel(table);
        table->set(0, 83, 2, {0x27, 0x05});          // mask version RF System 7
        table->set(0, 56, 2, {0x00, 0xFE});          // max APDU 254
        table->set(0, 82, 6, kOwnDomain);            // RF domain address
        table->set(0, 11, 6, kSerialNumber);         // serial number
        table->set(8, 51, 2, {0x00, 0x10});          // medium RF
        table->set(8, 52, 1, {0x00});                // link layer
        port.open();
        // The interface's answers to the open sequence are not what the tests look at.
        port.bus.waitIdle(0);
        port.getStack()->enableRxQueue(true);
        settle();
        events.clear();
        port.clearRx();
        port.getStack()->clearRx();
    }
    ~RfBench() { port.close(); }

    /// Routes the telegram as the interface's receive thread would and settles.
    void receive(const Bytes& telegram)
    {
        events.clear();
        port.routeRx(std::make_shared<KnxPacket>(telegram));
        settle();
    }

    /// Routes an indication that is never filtered and waits for its last event: the
    /// notification worker delivers in order, so everything routed before has been seen.
    void settle()
    {
        port.routeRx(std::make_shared<KnxPacket>(Bytes{0xD7}));
        ASSERT_TRUE(events.waitFor(KnxPort::EventDisconnectIndication));
    }

    std::shared_ptr<test::SimulatedPropertyTable> table = std::make_shared<test::SimulatedPropertyTable>();
    test::SimulatedBusPort port;
    test::EventRecorder events{port};
};

/// An RF L_Data.ind (group 0/0/1, value 0) carrying the domain address; control field 1
/// 0xBC, or 0xAC for a system broadcast.
Bytes rfIndication(const Bytes& domain, bool systemBroadcast = false)
{
    Bytes telegram = hex("29 0A 02 08 00");
    telegram.insert(telegram.end(), domain.begin(), domain.end());
    const Bytes rest = hex(systemBroadcast ? "01 AC E0 11 01 00 01 01 00 80" : "01 BC E0 11 01 00 01 01 00 80");
    telegram.insert(telegram.end(), rest.begin(), rest.end());
    return telegram;
}

} // namespace

TEST(KnxPortRoutingTest, RfOpenReadsTheDomainAndShowsTheFilterSetting)
{
    RfBench bench;
    EXPECT_EQ(kOwnDomain, bench.port.getRfDomainAddress());
    EXPECT_EQ(kOwnDomain, bench.port.getProperty(KnxPort::RfDomainAddress).extract<Bytes>());
    EXPECT_EQ(kSerialNumber, bench.port.getProperty(KnxPort::SerialNumber).extract<Bytes>());
    EXPECT_TRUE(utility::PropertyMeta::isVisible(bench.port, KnxPort::FilterRfDomainAddress));
}

TEST(KnxPortRoutingTest, RfDomainFilterOnTheReceiveRoute)
{
    const Bytes foreign = hex("00 12 AB 3C 4D 5F");
    struct Case
    {
        const char* what;
        Bytes telegram;
        bool filter;
        Poco::Dynamic::Var media;  // as cached by the open; an empty value: not known
        bool forgetDomain;         // the port's domain address cannot be read
        bool routed;
    };
    const Poco::Dynamic::Var rf = Poco::UInt16(0x10);
    const Case cases[] = {
        {"own domain", rfIndication(kOwnDomain), true, rf, false, true},
        {"foreign domain", rfIndication(foreign), true, rf, false, false},
        {"system broadcast of a foreign domain", rfIndication(foreign, true), true, rf, false, true},
        {"foreign domain, filter off", rfIndication(foreign), false, rf, false, true},
        {"own domain, own address unknown", rfIndication(kOwnDomain), true, rf, true, false},
        {"system broadcast, own address unknown", rfIndication(foreign, true), true, rf, true, true},
        {"foreign domain on TP and RF", rfIndication(foreign), true, Poco::UInt16(0x12), false, false},
        {"foreign domain on TP", rfIndication(foreign), true, Poco::UInt16(0x02), false, true},
        {"foreign domain, media not known", rfIndication(foreign), true, Poco::Dynamic::Var(), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RfBench bench;
        bench.port.setFilterRfDomainAddress(c.filter);
        bench.port.setProperty(KnxPort::MediaTypes, c.media);
        if (c.forgetDomain)
            bench.port.removeProperty(KnxPort::RfDomainAddress);

        ASSERT_NO_THROW(bench.receive(c.telegram));
        const std::vector<std::string> expected = c.routed ? std::vector<std::string>{hexText(c.telegram), "D7"}
                                                           : std::vector<std::string>{"D7"};
        EXPECT_EQ(expected, takeQueued(bench.port));
        EXPECT_EQ(expected, takeQueued(*bench.port.getStack())) << "layer chain";
        EXPECT_EQ(c.routed ? 2 : 1, countOf(bench.events, KnxPort::EventTelegramReceived));
    }
}

TEST(KnxPortRoutingTest, TransportPacketsAreShownOnlyWhenSwitchedOn)
{
    RfBench bench; // filtering on: transport frames are no telegrams and pass it
    std::mutex mutex;
    std::vector<std::pair<Bytes, int>> signalled;
    const auto signalledSoFar = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return signalled;
    };
    std::atomic<int> sentSignals{0};
    std::atomic<int> receivedSignals{0};
    auto onPacket = bench.port.getPacketSignal().connect([&](std::shared_ptr<connector::Packet> packet, int direction) {
        std::lock_guard<std::mutex> lock(mutex);
        if (access::TransportPacket::convert(packet))
            signalled.emplace_back(packet->getBuffer(), direction);
    });
    auto onSent = bench.port.getPacketSignalTx().connect([&](std::shared_ptr<connector::Packet> packet) {
        sentSignals += access::TransportPacket::convert(packet) ? 1 : 0;
    });
    auto onReceived = bench.port.getPacketSignalRx().connect([&](std::shared_ptr<connector::Packet> packet) {
        receivedSignals += access::TransportPacket::convert(packet) ? 1 : 0;
    });
    // One octet 0xF0 would be a reset indication in a telegram, not in a transport frame.
    const Bytes frame{0xF0};
    const auto route = [&] {
        bench.events.clear();
        bench.port.routeTransportPacketTx(std::make_shared<access::TransportPacket>(Bytes{0x01, 0x13}));
        bench.port.routeTransportPacketRx(std::make_shared<access::TransportPacket>(frame));
        bench.settle();
    };

    for (const Poco::Dynamic::Var& off : {Poco::Dynamic::Var(false), Poco::Dynamic::Var()})
    {
        bench.port.setProperty(KnxPort::RouteTransportPacket, off);
        ASSERT_NO_THROW(route());
        EXPECT_EQ(std::vector<std::string>{"D7"}, takeQueued(bench.port));
        EXPECT_EQ(std::vector<std::string>{"D7"}, takeQueued(*bench.port.getStack()));
        EXPECT_TRUE(signalledSoFar().empty());
    }

    bench.port.setRouteTransportPacket(true);
    route();
    EXPECT_EQ((std::vector<std::string>{"F0", "D7"}), takeQueued(bench.port));
    EXPECT_EQ((std::vector<std::string>{"F0", "D7"}), takeQueued(*bench.port.getStack())) << "layer chain";
    EXPECT_EQ((std::vector<std::pair<Bytes, int>>{{{0x01, 0x13}, 1}, {frame, 0}}), signalledSoFar());
    EXPECT_EQ(1, sentSignals.load());
    EXPECT_EQ(1, receivedSignals.load());
    // Only the closing indication counts as a telegram; the frame raised no reset.
    EXPECT_EQ(1, countOf(bench.events, KnxPort::EventTelegramReceived));
    EXPECT_EQ(0, countOf(bench.events, KnxPort::EventLocalReset));
}

namespace {

/// A port on an interface that speaks EMI1 or EMI2 on its wire; the bus answers what a test
/// scripts, in the interface's form. The mask version is known, so the open sequence asks
/// the interface nothing.
struct EmiBench
{
    EmiBench(unsigned int protocol, unsigned int layers = 0x01)
    {
        port.enableSignals(true);
        port.setAutoReinitializeAfterReset(false);
        port.supportedProtocols = protocol;
        port.readProtocol = protocol;
        port.supportedLayers = layers;
        port.setProperty(KnxPort::MaskVersion, Poco::UInt32(0x0705));
        port.bus.addModel(remote);
        port.open();
    }
    ~EmiBench() { port.close(); }

    /// What the port's receive queue gets within a bounded wait, up to `count` telegrams.
    std::vector<std::string> received(std::size_t count)
    {
        test::eventually([&] { return port.rxQueueSize() >= count; });
        return takeQueued(port);
    }

    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    test::SimulatedBusPort port{test::SimulatedBusPort::EmiWire{}};
    test::EventRecorder events{port};
};

} // namespace

TEST(KnxPortEmiTest, TelegramsTravelTheWireInTheInterfaceForm)
{
    struct Case
    {
        unsigned int protocol;
        const char* wireRequest;
        const char* wireConfirm;
        const char* wireIndication;
    };
    // Group value write 1/1/1 = 1 from 0.0.0; the answers are the interface's confirmation and
    // a remote device's write to 1/1/1 from 1.1.5.
    const Case cases[] = {
        {1, "11 9C 00 00 09 01 E1 00 81", "4E 9C 00 00 09 01 E1 00 81", "49 BC 11 05 09 01 E1 00 80"},
        {2, "11 9C 00 00 09 01 E1 00 81", "2E 9C 00 00 09 01 E1 00 81", "29 BC 11 05 09 01 E1 00 80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.protocol);
        EmiBench bench(c.protocol);
        ASSERT_EQ(c.protocol, bench.port.getProtocol());
        bench.remote->script([&](const Bytes& wire) { return wire == hex(c.wireRequest); },
                             {{hex(c.wireConfirm)}, {hex(c.wireIndication), std::chrono::milliseconds(10)}});

        ASSERT_NO_THROW(bench.port.send(std::make_shared<KnxPacket>(hex("11 00 BC E0 00 00 09 01 01 00 81"))));
        EXPECT_TRUE(bench.events.waitFor(KnxPort::EventConfirmReceived));
        ASSERT_EQ(1u, bench.port.bus.sent().size());
        EXPECT_EQ(c.wireRequest, hexText(bench.port.bus.sent()[0]));

        EXPECT_EQ((std::vector<std::string>{"2E 00 9C E0 00 00 09 01 01 00 81", "29 00 BC E0 11 05 09 01 01 00 80"}),
                  bench.received(2));
    }
}

TEST(KnxPortEmiTest, ReceivedTelegramsBecomeCemi)
{
    struct Case
    {
        const char* what;
        unsigned int protocol;
        unsigned int layers;
        const char* wire;
        const char* cemi;
    };
    const Case cases[] = {
        {"EMI1 link layer", 1, 0x01, "49 BC 11 05 09 01 E1 00 80", "29 00 BC E0 11 05 09 01 01 00 80"},
        {"EMI1 busmonitor: the layer chooses the code", 1, 0x02, "49 10 12 34 BC 11 01 09 01 E1 00 80 5A",
         "2B 07 03 01 10 04 02 12 34 BC 11 01 09 01 E1 00 80 5A"},
        {"EMI2 busmonitor", 2, 0x02, "2B 10 12 34 BC 11 01 09 01 E1 00 80 5A",
         "2B 07 03 01 10 04 02 12 34 BC 11 01 09 01 E1 00 80 5A"},
        {"EMI1 reset", 1, 0x01, "A0", "F0"},
        {"EMI2 reset", 2, 0x01, "A0", "F0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EmiBench bench(c.protocol, c.layers);
        bench.port.bus.inject(hex(c.wire));
        EXPECT_EQ(std::vector<std::string>{c.cemi}, bench.received(1));
        if (std::string(c.cemi) == "F0")
        {
            EXPECT_TRUE(bench.events.waitFor(KnxPort::EventLocalReset)) << "an interface reset is seen as one";
        }
    }
}

TEST(KnxPortEmiTest, ConversionFailuresPassThePacketOnUnconverted)
{
    test::LogCapture log{{"knx.access.KnxPort"}};
    {
        EmiBench emi1(1);
        log.channel().clear();
        // A cEMI property read has no EMI1 form: it goes out as it is, with an error logged.
        const auto propertyRead = std::make_shared<KnxPacket>(hex("FC 00 00 01 53 10 01"));
        EXPECT_EQ(propertyRead, emi1.port.wrapToInterfaceEmiFormat(propertyRead));
        EXPECT_EQ(1u, log.count("cEMI code could not convert to EMI1 code"));
        EXPECT_EQ(Poco::Message::PRIO_ERROR, log.channel().messages().back().getPriority());
    }
    {
        EmiBench emi2(2);
        log.channel().clear();
        // Too short for a busmonitor indication; the conversion fails outside the library's
        // exception family, which must not escape the interface's receive thread either.
        const auto truncated = std::make_shared<KnxPacket>(hex("2B 10 12"));
        std::shared_ptr<KnxPacket> result;
        EXPECT_NO_THROW(result = emi2.port.wrapFromInterfaceEmiFormat(truncated, false));
        EXPECT_EQ(truncated, result);
        const auto unknown = std::make_shared<KnxPacket>(hex("02 00"));
        EXPECT_EQ(unknown, emi2.port.wrapFromInterfaceEmiFormat(unknown, false));
        EXPECT_TRUE(log.texts().empty()) << "quiet without the flag";

        EXPECT_NO_THROW(result = emi2.port.wrapFromInterfaceEmiFormat(truncated, true));
        EXPECT_EQ(truncated, result);
        EXPECT_EQ(unknown, emi2.port.wrapFromInterfaceEmiFormat(unknown, true));
        ASSERT_EQ(2u, log.channel().messages().size());
        for (const auto& message : log.channel().messages())
            EXPECT_EQ(Poco::Message::PRIO_ERROR, message.getPriority());
    }
}

namespace {

/// A simulated interface with error flags: the cEMI local device management stands in for
/// every protocol, so the flags live in the interface's property table (device object, 53).
struct ErrorFlagBench
{
    ErrorFlagBench(unsigned int protocol, unsigned int mask)
    {
        port.supportedProtocols = protocol;
        port.readProtocol = protocol;
        port.bus.addModel(table);
        table->set(0, 83, 2, {static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask & 0xFF)});
        table->set(0, 53, 1, {0x00});
    }
    ~ErrorFlagBench()
    {
        if (port.isOpen())
            port.close();
    }
    std::uint8_t flags() const { return table->get(0, 53).at(0); }

    std::shared_ptr<test::SimulatedPropertyTable> table = std::make_shared<test::SimulatedPropertyTable>();
    test::SimulatedBusPort port;
};

} // namespace

TEST(KnxPortEmiTest, ErrorFlagsAreResetOnEveryOpenOfAnEmi1InterfaceThatHasThem)
{
    // The address-table length is reset under the same condition; the stand-in management
    // refuses it, so each attempt shows as a warning.
    test::LogCapture log{{"knx.access.KnxPort"}, Poco::Message::PRIO_WARNING};
    struct Case
    {
        unsigned int protocol;
        unsigned int mask;
        bool reset;
    };
    const Case cases[] = {
        {1, 0x0010, true},  // EMI1, BCU 1.0
        {1, 0x0310, true},  // EMI1, TP USB interface v1
        {1, 0x0705, false}, // EMI1, no error flags
        {4, 0x0010, false}, // cEMI never
        {2, 0x0010, false}, // nor EMI2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.protocol << "/" << std::hex << c.mask);
        log.channel().clear();
        ErrorFlagBench bench(c.protocol, c.mask);
        for (int open = 0; open < 2; ++open)
        {
            bench.table->set(0, 53, 1, {0x00});
            bench.port.open();
            EXPECT_EQ(c.reset ? 0xFF : 0x00, bench.flags()) << "open " << open;
            bench.table->set(0, 53, 1, {0x00});
            bench.port.setPreferredSettings();
            EXPECT_EQ(c.reset ? 0xFF : 0x00, bench.flags()) << "preferred settings " << open;
            bench.port.close();
        }
        EXPECT_EQ(c.reset ? 4u : 0u, log.count("Address table length"));
    }
}

TEST(KnxPortEmiTest, UnwritableErrorFlagsDoNotStopTheOpen)
{
    test::LogCapture log{{"knx.access.KnxPort"}, Poco::Message::PRIO_WARNING};
    ErrorFlagBench bench(1, 0x0010);
    bench.table->set(0, 53, 1, {0x00}, false);
    ASSERT_NO_THROW(bench.port.open());
    EXPECT_TRUE(bench.port.isOpen());
    EXPECT_EQ(0x00, bench.flags());
    // One warning for the flags, one for the address-table length the stand-in cannot write.
    // A warning for the flags and one for the address-table length, which the stand-in
    // management cannot write either.
    EXPECT_EQ(2u, log.channel().messages().size());
    EXPECT_EQ(1u, log.count("Write local device management failed"));
    EXPECT_EQ(1u, log.count("Address table length"));
    for (const auto& message : log.channel().messages())
        EXPECT_EQ(Poco::Message::PRIO_WARNING, message.getPriority());
}

TEST(KnxPortSettingsTest, EmiInterfaceHasNoLayerUntilOneIsSet)
{
    test::SimulatedBusPort port;
    port.supportedProtocols = 0x02;
    port.readProtocol = 2;
    port.setProtocol(2);
    EXPECT_EQ(0u, port.getLayer());
    EXPECT_TRUE(port.isEmpty(KnxPort::Layer));
    port.setLayer(1);
    EXPECT_EQ(1u, port.getLayer());
}

TEST(KnxPortSettingsTest, LocalTransportLayerSwitchRefusals)
{
    {
        test::SimulatedBusPort port;
        port.enableSignals(true);
        test::EventRecorder events(port);
        port.supportedLayers = 0x07;
        port.open();
        // Refused through the port's error path: last error and event 0.
        EXPECT_THROW(port.enableLocalTransportLayer(true), access::AccessPortException);
        EXPECT_EQ(4101u, port.getLastErrorCode());
        EXPECT_TRUE(events.waitFor(0));
        EXPECT_EQ(1u, port.getLayer());
        port.close();
    }
    test::SimulatedBusPort port;
    port.supportedLayers = 0x21;
    port.open();
    // Nothing saved yet: layer 0 is no layer to return to.
    EXPECT_THROW(port.enableLocalTransportLayer(false), access::UnsupportedLayerException);
    EXPECT_EQ(1u, port.getLayer());
    port.close();
}

TEST(KnxPortSettingsTest, SerialNumberWrittenAsAPropertyReachesTheInterface)
{
    auto table = std::make_shared<test::SimulatedPropertyTable>();
    test::SimulatedBusPort port;
    port.bus.addModel(table);
    table->set(0, 11, 6, kSerialNumber);
    port.open();
    const Bytes serial = hex("00 C5 0A 0B 0C 0D");
    // Read-only for property editors, yet the port's own write path takes it.
    port.writeProperty(KnxPort::SerialNumber, serial);
    EXPECT_EQ(serial, table->get(0, 11));
    EXPECT_EQ(serial, port.getSerialNumber());
    port.close();
}
