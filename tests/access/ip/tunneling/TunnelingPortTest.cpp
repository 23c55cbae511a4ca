// The tunnelling port against the fake server on loopback, over UDP and TCP: open sequence,
// refusal of secure servers, closing after a lost tunnel, reconnecting, and what reaches the log.

#include "access/core/AccessPortException.h"
#include "access/ip/tunneling/TunnelingPortFixture.h"
#include "utility/PropertyMeta.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tarvo::test;
using namespace tarvo::test::tunneling;
using tarvo::access::TunnelingPort;
using tarvo::utility::PropertyMeta;
using P = TunnelingPort;

namespace {

// One instantiation serves all TEST_P cases of this suite in the program, including those in
// TunnelingPortTelegramsTest.cpp. Repeating it there would run them twice. The lambda supplies the
// name suffix, which GoogleTest requires to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Transports, TunnelingPortOverBoth, ::testing::Values(Transport::Udp, Transport::Tcp),
                         [](const auto& info) { return info.param == Transport::Udp ? "Udp" : "Tcp"; });

} // namespace

// Follows one port through opening and closing. The values checked come from three sources: the
// server's description, the connect response and the features of tunnelling version 2.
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
    // The requested address matters only for the next connect, so it is hidden while the tunnel is
    // open and shown again after closing.
    EXPECT_FALSE(PropertyMeta::isVisible(*f.port, P::RequestedTunnelIndividualAddress));
    EXPECT_EQ(f.server.channels(0x04).size(), 1u);
    EXPECT_TRUE(f.server.channels(0x03).empty()) << "no management connection yet";
    EXPECT_EQ(f.port->getDescription(), "127.0.0.1 (1.1.240) fake server");
    // Events reach the recorder on the port's notification thread: the last may still be on its way.
    ASSERT_TRUE(f.events->waitFor(2)) << "opened";
    // Property writes raise event 12 in between. They are removed so that 1, the start of opening,
    // can be checked as first and 2 as last.
    const auto events = withoutModified(f.events->events());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), 1u);
    EXPECT_EQ(events.back(), 2u);

    f.port->close();
    EXPECT_FALSE(f.port->isOpen());
    EXPECT_TRUE(PropertyMeta::isVisible(*f.port, P::RequestedTunnelIndividualAddress)) << "version 2 after close";
    // The server handles the end of the channel on its own side, possibly after close has
    // returned, so its list is waited for.
    EXPECT_TRUE(f.server.waitFor([&](const auto&) { return f.server.channels().empty(); }));
}

// Family 4 is tunnelling and 3 is device management. Either one being secured is enough to refuse,
// and each gets a new fixture so that no setting carries over.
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
        // The description is stored before the refusal, so the port can still tell why it did not
        // open. The mask is 2 since security leaves only TCP.
        EXPECT_TRUE(f.port->isTunnelingServiceSecure() || f.port->isManagementServiceSecure());
        EXPECT_EQ(f.port->getSupportedTransportProtocols(), 2u);
        // The refusal falls between reading the description and connecting, so the server never
        // has a channel to clean up.
        EXPECT_TRUE(f.server.received(kConnectRequest).empty());
    }
}

TEST(TunnelingPort, VersionOneSendsNoFeatureRequest)
{
    PortFixture f;
    f.open();
    EXPECT_TRUE(f.server.received(kFeatureSet).empty());
    EXPECT_TRUE(f.server.received(kFeatureGet).empty());
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11FA);
    // Without features the length is read as a property, which opens the management connection
    // during open. The table's octets 0x00 0xFE give 254.
    EXPECT_EQ(f.port->getMaxApduLength(), 254u) << "read through the management connection";
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);
}

// The server ends only the tunnel. The management channel is still up then, and the later close
// has to release it.
TEST(TunnelingPort, LostTunnelCloseReleasesBoth)
{
    PortFixture f;
    f.open();
    f.send(propRead());
    ASSERT_EQ(f.server.channels(0x03).size(), 1u);
    const std::uint8_t tunnel = *f.server.channels(0x04).begin();
    f.server.sendDisconnectRequest(tunnel);
    ASSERT_TRUE(f.events->waitFor(5));
    // Event 5 can arrive before the port reports itself closed, so the state is polled for up to
    // one second.
    for (int i = 0; i < 100 && f.port->isOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(f.port->isOpen());
    // The port already counts as closed here. If close returned early for that reason, the
    // management channel would stay open on the server.
    f.port->close();
    EXPECT_FALSE(f.port->getTunnelConnection().isOpen());
    EXPECT_FALSE(f.port->getManagementConnection().isOpen());
    EXPECT_TRUE(f.server.waitFor([&](const auto&) { return f.server.channels().empty(); }))
        << "the management channel is ended too";
}

// A port that was opened and lost its tunnel connects again on the next send, unlike a port that
// was never opened, which refuses to send.
TEST(TunnelingPort, ReconnectTakesTheNewTunnelAddress)
{
    PortFixture f;
    f.open();
    // Changed while the first tunnel is still up: the new address applies to the next connect, so
    // 0x11FB can only come from the reconnect.
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.tunnelAddress = 0x11FB; });
    f.server.sendDisconnectRequest(*f.server.channels(0x04).begin());
    ASSERT_TRUE(f.events->waitFor(4)) << "the tunnel ends with events 5 and 4";
    for (int i = 0; i < 100 && f.port->isOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Removes the events of the first opening, otherwise the check for 1 and 2 at the front would
    // pass without a reconnect.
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
    // Only the loggers named here are captured. A new logger on the connection path has to be
    // added, or a secret written to it would go unnoticed.
    LogCapture log({"knx.access.TunnelingPort", "tarvo.access.KnxNetIpConnector", "tarvo.access.TunnelingConnector",
                    "tarvo.access.DeviceConfigurationConnector", "tarvo.access.KnxNetIpTransportLayer",
                    "knx.access.KnxNetIpDeviceDescriptionReader", "tarvo.connector.Connector"});
    {
        // The inner block destroys the fixture before the texts are examined, so whatever is
        // logged during closing and destruction is covered as well.
        PortFixture f(Transport::Udp, true);
        f.port->setPassword("pw-Zq81x");
        f.port->setAuthenticationCode("code-Yk27w");
        f.open();
        f.send(propRead());
        f.port->close();
        // The second open is refused, which takes the error path with the credentials set. The
        // password is then changed once more to cover the setter after a failure.
        f.server.configure([](FakeKnxNetIpServer::Script& s) { s.device.secureFamilies = {{4, 1}}; });
        EXPECT_THROW(f.port->open(), tarvo::access::AccessPortException);
        f.port->setPassword("pw-second");
    }
    // Searching an empty log would find no secret either. This check and the two logged openings,
    // one successful and one refused, show that the capture worked.
    ASSERT_FALSE(log.texts().empty());
    EXPECT_EQ(log.count("open(127.0.0.1) ..."), 2u);
    for (const char* secret : {"pw-Zq81x", "code-Yk27w", "pw-second"})
        EXPECT_EQ(log.count(secret), 0u) << secret;
}

TEST(TunnelingPort, ReportedMediumStatusIsAnnouncedAtEachOpen)
{
    PortFixture f(Transport::Udp, true);
    // The extended information exists only because the fixture was built for version 2, which
    // fills it in.
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.device.extended->mediumStatus = 0x01; });
    // In the second round the state 1 is already stored from the first, so announcing changes
    // alone would raise nothing. The events are cleared each time so that the first 7 cannot
    // satisfy the second wait.
    for (int open = 0; open < 2; ++open)
    {
        f.events->clear();
        f.open();
        EXPECT_EQ(f.port->getKnxBusState(), 1u);
        EXPECT_TRUE(f.events->waitFor(7)) << "open " << open << ": also when the state was stored before";
        f.port->close();
    }
}
