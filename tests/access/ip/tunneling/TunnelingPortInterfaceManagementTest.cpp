// The tunnelling port's interface management against the fake server on loopback: the rules
// for the tunnel's own address in both tunnelling versions and the cached interface values.

#include "access/core/AccessPortException.h"
#include "access/ip/tunneling/TunnelingPortFixture.h"

#include <gtest/gtest.h>

using namespace tarvo::test;
using namespace tarvo::test::tunneling;
using tarvo::access::TunnelingConnector;
using tarvo::access::TunnelingPort;
using P = TunnelingPort;

namespace {

// Interface object 11 holds the properties that these tests place in the server's table, so a
// wrong index here would make the port read an object that has no such value.
constexpr std::uint16_t kKnxNetIpObject = 11;
constexpr std::uint8_t kAdditionalAddressesProperty = 53;

} // namespace

// Opening gives the port 0x11F0, the first of the fixture's two slots. Moving to 0x11F1 frees that
// slot, a second client then occupies it, and the way back has to be refused.
TEST(TunnelingPort, VersionTwoTunnelAddressRules)
{
    PortFixture f(Transport::Udp, true);
    f.open();
    // Opening a version 2 tunnel sets a feature as well, so the log is emptied to make the check
    // for no feature request cover the address call alone.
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
    // Events recorded so far are dropped, so the wait for event 0 below can be met only by the
    // refused move.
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
    // A refusal must leave the stored address at 0x11F1, the one the server still assigns to this
    // tunnel. The error code is kept as a property too, next to the exception.
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11F1);
    EXPECT_EQ(f.port->getProperty("last_error_code").convert<int>(), 0x1100);
    EXPECT_TRUE(f.events->waitFor(0));
    raw.close();
}

// Version 1 has no feature for the address, so the port edits the interface's list of additional
// addresses. It finds the entry equal to its current tunnel address and overwrites just that one.
TEST(TunnelingPort, VersionOneTunnelAddressRules)
{
    PortFixture f;
    // The script is changed before opening because the server hands out the tunnel address when
    // the tunnel connects.
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.tunnelAddress = 0x11F1; });
    // Two octets make one address, high octet first: the list reads 0x11F0, 0x11F1. The tunnel
    // uses the second entry, so the write of 0x11FA must leave the first alone.
    f.table->set(kKnxNetIpObject, kAdditionalAddressesProperty, 2, {0x11, 0xF0, 0x11, 0xF1});
    f.open();
    f.port->setTunnelIndividualAddress(0x11FA);
    EXPECT_EQ(f.table->get(kKnxNetIpObject, kAdditionalAddressesProperty), (Bytes{0x11, 0xF0, 0x11, 0xFA}));
    EXPECT_EQ(f.port->getAdditionalIndividualAddresses(), (std::vector<unsigned short>{0x11F0, 0x11FA}));
    EXPECT_EQ(f.port->getTunnelIndividualAddress(), 0x11FA);

    // 0x11F0 is the other entry of the list and thus counts as taken by another tunnel. The
    // refusal comes with code 0x1000, unlike the 0x1100 of version 2.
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
    // The stored address is replaced by 0x1109, which is in no entry. With nothing to overwrite,
    // the next call must throw and leave the table as it was.
    f.port->setProperty(P::TunnelIndividualAddress, Poco::UInt16(0x1109));
    EXPECT_THROW(f.port->setTunnelIndividualAddress(0x11FB), tarvo::access::AccessPortException)
        << "the current address is not in the list";
    EXPECT_EQ(f.table->get(kKnxNetIpObject, kAdditionalAddressesProperty), (Bytes{0x11, 0xF0, 0x11, 0xFA}));
}

TEST(TunnelingPort, CachedInterfaceValuesAreReadOnce)
{
    PortFixture f(Transport::Udp, true);
    f.table->set(kKnxNetIpObject, 64, 6, {0x02, 0x00, 0x5E, 0x00, 0x00, 0x07});
    f.open();
    // The stored value is removed so that the first call below has to ask the server.
    f.port->removeProperty(P::MacAddress);
    f.server.clearLog();
    EXPECT_EQ(f.port->getMacAddress(), (Bytes{0x02, 0x00, 0x5E, 0x00, 0x00, 0x07}));
    EXPECT_EQ(f.port->getMacAddress(), (Bytes{0x02, 0x00, 0x5E, 0x00, 0x00, 0x07}));
    // Two calls but one request: the first stores the six octets as a property and the second is
    // answered from there.
    EXPECT_EQ(f.server.received(kDeviceConfigurationRequest).size(), 1u);

    // The interface's own address comes from the description while no management channel is up.
    f.port->getManagementConnection().close();
    // Both steps are needed: with the stored address still present nothing would be asked, and
    // with the management connection open the port could read the address through it.
    f.port->removeProperty(tarvo::access::KnxPort::IndividualAddress);
    f.server.clearLog();
    EXPECT_EQ(f.port->getIndividualAddress(), 0x11FFu);
    EXPECT_TRUE(f.server.received(kConnectRequest).empty());
    EXPECT_EQ(f.server.received(kDescriptionRequest).size(), 1u);
}
