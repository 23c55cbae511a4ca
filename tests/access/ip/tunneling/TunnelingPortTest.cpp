// The tunnelling port against the fake server on loopback, over UDP and TCP: open sequence,
// refusal of secure servers, both transmit paths, feature information, tunnel-address rules,
// closing after a lost tunnel, and what reaches the log.

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/TunnelFixture.h"
#include "utility/PropertyMeta.h"

#include "support/EventRecorder.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/LogCapture.h"
#include "support/SimulatedBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <chrono>
#include <thread>

using namespace tarvo::test;
using tarvo::access::KnxPacket;
using tarvo::access::TunnelingConnector;
using tarvo::access::TunnelingPort;
using tarvo::utility::PropertyMeta;
using P = TunnelingPort;

namespace {

constexpr std::uint8_t kMaxApduLengthProperty = 0x38;
constexpr std::uint16_t kKnxNetIpObject = 11;
constexpr std::uint8_t kAdditionalAddressesProperty = 53;

/// M_PropRead.req of the maximum APDU length.
Bytes propRead()
{
    return Bytes{0xFC, 0x00, 0x00, 0x01, kMaxApduLengthProperty, 0x10, 0x01};
}

/// Events without the property-modified ones.
std::vector<unsigned long> withoutModified(std::vector<unsigned long> events)
{
    events.erase(std::remove(events.begin(), events.end(), 12ul), events.end());
    return events;
}

/// A tunnelling port against the fake server: version 1 by default (core 1, tunnelling 1, UDP
/// only); version 2 gives core 2, tunnelling 2, two slots 1.1.240 and 1.1.241 and the extended
/// device information. The server's property table answers the maximum APDU length, its bus
/// confirms every L_Data.req.
class PortFixture
{
public:
    explicit PortFixture(Transport transport = Transport::Udp, bool versionTwo = false) : transport(transport)
    {
        server.configure([versionTwo](FakeKnxNetIpServer::Script& script) {
            script.maxChannels = 4;
            if (!versionTwo)
                return;
            script.device.families = {{2, 2}, {3, 1}, {4, 2}};
            script.device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{254, {{0x11F0, 0x07}, {0x11F1, 0x07}}};
            script.device.extended = FakeKnxNetIpServer::ExtendedInfo{};
        });
        table->set(0x0000, kMaxApduLengthProperty, 2, {0x00, 0xFE});
        server.addModel(table);
        server.addModel(std::make_shared<SimulatedConfirmations>());
        port->setTimeouts(fastTimeouts());
        port->enableSignals(true);
        port->keepSignalsEnabled(true);
        port->setIpAddress(FakeKnxNetIpServer::Host);
        port->setNetworkInterface(FakeKnxNetIpServer::Host);
        port->setServerPort(server.udpPort());
        port->setTransportProtocol(transport == Transport::Tcp ? 2 : 1);
        sentConnection = port->getPacketSignalTx().connect([this](std::shared_ptr<tarvo::connector::Packet> packet) {
            if (const auto telegram = KnxPacket::convert(packet))
            {
                std::lock_guard<std::mutex> lock(sentMutex);
                sentTelegrams.push_back(telegram->getBuffer());
            }
        });
    }

    ~PortFixture()
    {
        sentConnection.disconnect();
        events.reset();
        port.reset();
    }

    void open()
    {
        port->open();
        ASSERT_TRUE(port->isOpen());
    }

    void send(const Bytes& cemi) { port->send(std::make_shared<KnxPacket>(cemi)); }

    Transport transport;
    FakeKnxNetIpServer server;
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    std::unique_ptr<TunnelingPort> port = std::make_unique<TunnelingPort>();
    std::unique_ptr<EventRecorder> events = std::make_unique<EventRecorder>(*port);
    /// How often the port reported these octets as sent, after a bounded wait for `expected`.
    std::size_t sentCount(const Bytes& cemi, std::size_t expected)
    {
        std::size_t count = 0;
        for (int i = 0; i < 100; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(sentMutex);
                count = static_cast<std::size_t>(std::count(sentTelegrams.begin(), sentTelegrams.end(), cemi));
            }
            if (count >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return count;
    }

    std::mutex sentMutex;
    std::vector<Bytes> sentTelegrams;
    boost::signals2::scoped_connection sentConnection;
};

class TunnelingPortOverBoth : public ::testing::TestWithParam<Transport>
{
};

INSTANTIATE_TEST_SUITE_P(Transports, TunnelingPortOverBoth, ::testing::Values(Transport::Udp, Transport::Tcp),
                         [](const auto& info) { return info.param == Transport::Udp ? "Udp" : "Tcp"; });

} // namespace

TEST_P(TunnelingPortOverBoth, OpenReadsTheDescriptionAndConnects)
{
    PortFixture f(GetParam(), true);
    f.open();
    EXPECT_EQ(f.port->getTransportProtocol(), GetParam() == Transport::Tcp ? 2u : 1u);
    EXPECT_EQ(f.port->getProperty(P::CoreVersion).convert<unsigned int>(), 2u);
    EXPECT_EQ(f.port->getProperty(P::TunnelingVersion).convert<unsigned int>(), 2u);
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11F0) << "the first free slot";
    EXPECT_EQ(f.port->getIndividualAddress(), 0x11FFu) << "from the description";
    EXPECT_EQ(f.port->getMaxApduLength(), 254u);
    EXPECT_EQ(f.port->getProtocol(), 4u);
    EXPECT_EQ(f.port->getLayer(), 1u);
    EXPECT_TRUE(f.server.featureInfoEnabled()) << "feature 8 set to 1";
    EXPECT_FALSE(PropertyMeta::isVisible(*f.port, P::RequestedTunnelIndividualAddress));
    EXPECT_EQ(f.server.channels(0x04).size(), 1u);
    EXPECT_TRUE(f.server.channels(0x03).empty()) << "no management connection yet";
    EXPECT_EQ(f.port->getDescription(), "127.0.0.1 (1.1.240) fake server");
    // Events reach the recorder on the port's notification thread: the last may still be on its way.
    ASSERT_TRUE(f.events->waitFor(2)) << "opened";
    const auto events = withoutModified(f.events->events());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), 1u);
    EXPECT_EQ(events.back(), 2u);

    f.port->close();
    EXPECT_FALSE(f.port->isOpen());
    EXPECT_TRUE(PropertyMeta::isVisible(*f.port, P::RequestedTunnelIndividualAddress)) << "version 2 after close";
    EXPECT_TRUE(f.server.waitFor([&](const auto&) { return f.server.channels().empty(); }));
}

TEST_P(TunnelingPortOverBoth, EachTelegramTakesItsConnectionOnce)
{
    PortFixture f(GetParam(), true);
    f.open();
    ASSERT_TRUE(f.server.channels(0x03).empty()) << "version 2 reads its maximum APDU length as a feature";
    f.server.clearLog();
    f.port->enableRxQueue(true);
    f.send(propRead());
    // Over TCP nothing is acknowledged: the send returns before the server has read it.
    EXPECT_TRUE(f.server.waitForReceived(kDeviceConfigurationRequest, 1));
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);
    EXPECT_EQ(f.server.received(kTunnelingRequest).size(), 0u);
    EXPECT_EQ(f.server.channels(0x03).size(), 1u) << "opened on demand";
    f.events->clear();
    f.send(groupWrite());
    EXPECT_EQ(f.server.received(kTunnelingRequest).size(), 1u);
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);
    EXPECT_TRUE(f.events->waitFor(10)) << "confirmed";
    EXPECT_EQ(f.sentCount(propRead(), 1), 1u);
    EXPECT_EQ(f.sentCount(groupWrite(), 1), 1u);
}

TEST_P(TunnelingPortOverBoth, SecureServerIsRefusedBeforeAnyConnect)
{
    for (const std::uint8_t family : {std::uint8_t(4), std::uint8_t(3)})
    {
        SCOPED_TRACE(int(family));
        PortFixture f(GetParam(), true);
        f.server.configure([family](FakeKnxNetIpServer::Script& s) { s.device.secureFamilies = {{family, 1}}; });
        try
        {
            f.port->open();
            ADD_FAILURE() << "opened";
        }
        catch (const tarvo::access::AccessPortException& e)
        {
            EXPECT_EQ(e.code(), 0x1000);
            EXPECT_EQ(e.message(), "Security is not supported");
        }
        EXPECT_FALSE(f.port->isOpen());
        EXPECT_TRUE(f.port->isTunnelingServiceSecure() || f.port->isManagementServiceSecure());
        EXPECT_EQ(f.port->getSupportedTransportProtocols(), 2u);
        EXPECT_TRUE(f.server.received(kConnectRequest).empty());
    }
}

TEST(TunnelingPort, FeatureInformationFromTheServer)
{
    PortFixture f(Transport::Udp, true);
    f.open();
    f.events->clear();
    f.server.sendFeatureInfo(3, {0x00});
    ASSERT_TRUE(f.events->waitFor(7));
    f.server.sendFeatureInfo(3, {0x01});
    ASSERT_TRUE(f.events->waitFor(6));
    f.server.sendFeatureInfo(3, {0x01});
    f.server.sendFeatureInfo(6, {0x11, 0x05});
    f.server.sendFeatureInfo(6, {0x11}); // cut: ignored
    for (int i = 0; i < 100 && f.port->getProperty(P::TunnelIndividualAddress).convert<unsigned int>() != 0x1105; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(f.port->getProperty(P::TunnelIndividualAddress).convert<unsigned int>(), 0x1105u);
    const auto events = withoutModified(f.events->events());
    EXPECT_EQ(std::count(events.begin(), events.end(), 6ul), 1) << "a repeated state raises nothing";
    EXPECT_TRUE(f.port->isOpen());
}

TEST(TunnelingPort, FeatureInformationTheTunnelRejectsChangesNothing)
{
    PortFixture f(Transport::Udp, true);
    f.open();
    f.send(propRead()); // opens the management connection: its channel is another connection's
    ASSERT_EQ(f.server.channels(0x03).size(), 1u);
    const std::uint8_t managementChannel = *f.server.channels(0x03).begin();
    const std::uint8_t tunnelChannel = *f.server.channels(0x04).begin();
    using Request = FakeKnxNetIpServer::Request;
    // Each variant carries a value that would still be readable if the frame were taken as it
    // came: the octet cut off or padded on is past the feature value that is read.
    struct Variant
    {
        const char* name;
        Request request;
        std::size_t extra; // value octets added behind the read ones
    };
    const Variant variants[] = {
        {"management channel", Request().channel(managementChannel), 0},
        {"unknown channel", Request().channel(static_cast<std::uint8_t>(tunnelChannel + 0x40)), 0},
        {"cut", Request().cutBy(1), 1},
        {"padded", Request().paddedBy(2), 0},
    };
    const auto value = [](Bytes read, std::size_t extra) {
        read.insert(read.end(), extra, 0x00);
        return read;
    };
    const auto tunnelAddress = [&] { return f.port->getProperty(P::TunnelIndividualAddress).convert<unsigned int>(); };
    const auto waitForAddress = [&](unsigned int address) {
        for (int i = 0; i < 100 && tunnelAddress() != address; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return tunnelAddress() == address;
    };

    f.server.sendFeatureInfo(3, {0x00});
    ASSERT_TRUE(f.events->waitFor(7)) << "bus disconnected";
    f.events->clear();
    // The frames of one client socket reach the port in order: a valid frame of the other
    // feature behind the rejected ones shows that they have been handled.
    for (const Variant& v : variants)
        f.server.sendFeatureInfo(3, value({0x01}, v.extra), v.request);
    f.server.sendFeatureInfo(6, {0x11, 0x05});
    ASSERT_TRUE(waitForAddress(0x1105));
    EXPECT_FALSE(f.events->contains(6)) << "bus state kept";

    f.events->clear();
    for (const Variant& v : variants)
        f.server.sendFeatureInfo(6, value({0x12, 0x34}, v.extra), v.request);
    f.server.sendFeatureInfo(3, {0x01});
    ASSERT_TRUE(f.events->waitFor(6)) << "bus connected";
    EXPECT_EQ(tunnelAddress(), 0x1105u) << "tunnel address kept";
    EXPECT_TRUE(f.port->isOpen());
}

TEST(TunnelingPort, VersionOneSendsNoFeatureRequest)
{
    PortFixture f;
    f.open();
    EXPECT_TRUE(f.server.received(kFeatureSet).empty());
    EXPECT_TRUE(f.server.received(kFeatureGet).empty());
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11FA);
    EXPECT_EQ(f.port->getMaxApduLength(), 254u) << "read through the management connection";
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);
}

TEST(TunnelingPort, VersionTwoTunnelAddressRules)
{
    PortFixture f(Transport::Udp, true);
    f.open();
    f.server.clearLog();
    f.port->setTunnelIndividualAddress(0x11F0);
    EXPECT_TRUE(f.server.received(kFeatureSet).empty()) << "the current address sends nothing";
    f.port->setTunnelIndividualAddress(0x11F1);
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11F1);
    EXPECT_EQ(f.server.tunnelAddresses().begin()->second, 0x11F1);

    // Another client takes the free slot 1.1.240.
    PortFixture other(Transport::Udp, true);
    TunnelingConnector raw;
    raw.setTimeouts(fastTimeouts());
    raw.setCoreVersion(2);
    raw.open(FakeKnxNetIpServer::Host, FakeKnxNetIpServer::Host, f.server.udpPort(),
             tarvo::knx::HostProtocol{1}, false);
    f.port->enableSignals(true);
    f.events->clear();
    try
    {
        f.port->setTunnelIndividualAddress(0x11F0);
        ADD_FAILURE() << "moved onto a used address";
    }
    catch (const tarvo::access::NegativeResponseException& e)
    {
        EXPECT_EQ(e.code(), 0x1100);
        EXPECT_EQ(e.message(), "The address is probably already used for an other tunnel");
    }
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11F1);
    EXPECT_EQ(f.port->getProperty("last_error_code").convert<int>(), 0x1100);
    EXPECT_TRUE(f.events->waitFor(0));
    raw.close();
}

TEST(TunnelingPort, VersionOneTunnelAddressRules)
{
    PortFixture f;
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.tunnelAddress = 0x11F1; });
    f.table->set(kKnxNetIpObject, kAdditionalAddressesProperty, 2, {0x11, 0xF0, 0x11, 0xF1});
    f.open();
    f.port->setTunnelIndividualAddress(0x11FA);
    EXPECT_EQ(f.table->get(kKnxNetIpObject, kAdditionalAddressesProperty), (Bytes{0x11, 0xF0, 0x11, 0xFA}));
    EXPECT_EQ(f.port->getAdditionalIndividualAddresses(), (std::vector<unsigned short>{0x11F0, 0x11FA}));
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11FA);

    for (const auto& [address, text] :
         {std::pair<unsigned short, const char*>{0x11F0, "The address is already used for an other tunnel"}})
    {
        try
        {
            f.port->setTunnelIndividualAddress(address);
            ADD_FAILURE() << text;
        }
        catch (const tarvo::access::AccessPortException& e)
        {
            EXPECT_EQ(e.code(), 0x1000);
            EXPECT_EQ(e.message(), text);
        }
    }
    f.port->setProperty(P::TunnelIndividualAddress, Poco::UInt16(0x1109));
    EXPECT_THROW(f.port->setTunnelIndividualAddress(0x11FB), tarvo::access::AccessPortException)
        << "the current address is not in the list";
    EXPECT_EQ(f.table->get(kKnxNetIpObject, kAdditionalAddressesProperty), (Bytes{0x11, 0xF0, 0x11, 0xFA}));
}

TEST(TunnelingPort, LostTunnelCloseReleasesBoth)
{
    PortFixture f;
    f.open();
    f.send(propRead());
    ASSERT_EQ(f.server.channels(0x03).size(), 1u);
    const std::uint8_t tunnel = *f.server.channels(0x04).begin();
    f.server.sendDisconnectRequest(tunnel);
    ASSERT_TRUE(f.events->waitFor(5));
    for (int i = 0; i < 100 && f.port->isOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(f.port->isOpen());
    f.port->close();
    EXPECT_FALSE(f.port->getTunnelConnection().isOpen());
    EXPECT_FALSE(f.port->getManagementConnection().isOpen());
    EXPECT_TRUE(f.server.waitFor([&](const auto&) { return f.server.channels().empty(); }))
        << "the management channel is ended too";
}

TEST(TunnelingPort, ReconnectTakesTheNewTunnelAddress)
{
    PortFixture f;
    f.open();
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.tunnelAddress = 0x11FB; });
    f.server.sendDisconnectRequest(*f.server.channels(0x04).begin());
    ASSERT_TRUE(f.events->waitFor(4)) << "the tunnel ends with events 5 and 4";
    for (int i = 0; i < 100 && f.port->isOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.events->clear();
    f.send(groupWrite());
    EXPECT_TRUE(f.events->waitFor(10));
    const auto events = withoutModified(f.events->events());
    EXPECT_EQ(std::vector<unsigned long>(events.begin(), events.begin() + 2), (std::vector<unsigned long>{1, 2}));
    EXPECT_TRUE(f.port->isOpen());
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11FB);
}

TEST(TunnelingPort, CredentialsNeverReachTheLog)
{
    LogCapture log({"knx.access.TunnelingPort", "tarvo.access.KnxNetIpConnector", "tarvo.access.TunnelingConnector",
                    "tarvo.access.DeviceConfigurationConnector", "tarvo.access.KnxNetIpTransportLayer",
                    "knx.access.KnxNetIpDeviceDescriptionReader", "tarvo.connector.Connector"});
    {
        PortFixture f(Transport::Udp, true);
        f.port->setPassword("pw-Zq81x");
        f.port->setAuthenticationCode("code-Yk27w");
        f.open();
        f.send(propRead());
        f.port->close();
        f.server.configure([](FakeKnxNetIpServer::Script& s) { s.device.secureFamilies = {{4, 1}}; });
        EXPECT_THROW(f.port->open(), tarvo::access::AccessPortException);
        f.port->setPassword("pw-second");
    }
    ASSERT_FALSE(log.texts().empty());
    EXPECT_EQ(log.count("open(127.0.0.1) ..."), 2u);
    for (const char* secret : {"pw-Zq81x", "code-Yk27w", "pw-second"})
        EXPECT_EQ(log.count(secret), 0u) << secret;
}

TEST(TunnelingPort, CachedInterfaceValuesAreReadOnce)
{
    PortFixture f(Transport::Udp, true);
    f.table->set(kKnxNetIpObject, 64, 6, {0x02, 0x00, 0x5E, 0x00, 0x00, 0x07});
    f.open();
    f.port->removeProperty(P::MacAddress);
    f.server.clearLog();
    EXPECT_EQ(f.port->getMacAddress(), (Bytes{0x02, 0x00, 0x5E, 0x00, 0x00, 0x07}));
    EXPECT_EQ(f.port->getMacAddress(), (Bytes{0x02, 0x00, 0x5E, 0x00, 0x00, 0x07}));
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);

    // The interface's own address comes from the description while no management channel is up.
    f.port->getManagementConnection().close();
    f.port->removeProperty(tarvo::access::KnxPort::IndividualAddress);
    f.server.clearLog();
    EXPECT_EQ(f.port->getIndividualAddress(), 0x11FFu);
    EXPECT_TRUE(f.server.received(kConnectRequest).empty());
    EXPECT_EQ(f.server.received(kDescriptionRequest).size(), 1u);
}

TEST(TunnelingPort, ReportedMediumStatusIsAnnouncedAtEachOpen)
{
    PortFixture f(Transport::Udp, true);
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.device.extended->mediumStatus = 0x01; });
    for (int open = 0; open < 2; ++open)
    {
        f.events->clear();
        f.open();
        EXPECT_EQ(f.port->getKnxBusState(), 1u);
        EXPECT_TRUE(f.events->waitFor(7)) << "open " << open << ": also when the state was stored before";
        f.port->close();
    }
}
