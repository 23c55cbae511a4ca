/*
 * Opens routing ports on the near ends of veth links and checks that each one keeps to its link.
 * Scripted routers in a peer namespace send and collect datagrams at the far ends, and source
 * addresses that differ per link show where a telegram came from. The wildcard interface is then
 * opened with and without a multicast interface to pick.
 */
#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;

/// The source address of a routing indication's cEMI telegram.
std::uint16_t sourceOf(const Bytes& datagram)
{
    // The KNXnet/IP header takes 6 octets, and the source address stands at offset 4 of the cEMI
    // telegram when there is no additional information. Octets 21 00 give 0x2100. A datagram that
    // is too short makes at() throw.
    return static_cast<std::uint16_t>((datagram.at(6 + 4) << 8) | datagram.at(6 + 5));
}

// Two veth links to the peer namespace, a scripted router on the far end of each, a port on the
// near end of each: what each side sends stays on its own link.
TEST(RoutingPortLinks, TwoInterfacesTwoPorts)
{
    KnxdNamespace peer(2);
    TARVO_REQUIRE_KNXD(peer);
    std::array<std::unique_ptr<ScriptedRouter>, 2> routers;
    // A socket stays in the namespace it was created in, so the routers are built inside the peer
    // namespace and can be used from outside it afterwards.
    peer.inPeerNamespace([&] {
        for (std::size_t i = 0; i < routers.size(); ++i)
            routers[i] = std::make_unique<ScriptedRouter>(OtherGroup, peer.link(i).peerAddress);
    });
    std::array<RoutingPort, 2> ports;
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        ports[i].enableRxQueue(true);
        ports[i].setDelayTime(0);
        ports[i].open(OtherGroup, peer.link(i).localAddress);
        ASSERT_TRUE(ports[i].isOpen()) << i;
    }

    // Link 0 carries source 0x1100 and link 1 carries 0x1200, so a telegram that reached the wrong
    // port would show by its source.
    for (std::size_t i = 0; i < routers.size(); ++i)
        routers[i]->send(ScriptedRouter::frame(
            RoutingIndication, groupWrite(0x29, 0xBC, static_cast<std::uint16_t>(0x1100 + 0x100 * i))));
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const auto telegram = nextPacket(ports[i], 1000);
        ASSERT_NE(nullptr, telegram) << "port " << i;
        EXPECT_EQ(hexText(groupWrite(0x29, 0xBC, static_cast<std::uint16_t>(0x1100 + 0x100 * i))),
                  hexText(telegram->getBuffer()))
            << "port " << i;
        EXPECT_EQ(nullptr, nextPacket(ports[i], 300)) << "port " << i << " heard more than its own link once";
    }

    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        ports[i].setLDataConfirmTimeout(0);
        ports[i].send(std::make_shared<KnxPacket>(groupWrite(0x11, 0xBC, static_cast<std::uint16_t>(0x2100 + 0x100 * i))));
    }
    for (std::size_t i = 0; i < routers.size(); ++i)
    {
        // A datagram from the other port would make this two, and the assertion also guards the
        // front() below.
        const auto datagrams = routers[i]->drain(300);
        ASSERT_EQ(1u, datagrams.size()) << "router " << i;
        EXPECT_EQ(0x2100 + 0x100 * i, sourceOf(datagrams.front())) << "router " << i;
        EXPECT_EQ(peer.link(i).localAddress, routers[i]->lastSender().host().toString()) << "router " << i;
    }
}

// After the open the getter returns the address that was picked, no longer 0.0.0.0.
TEST(RoutingPortLinks, WildcardPicksTheFirstMulticastInterfaceAndStoresIt)
{
    KnxdNamespace peer(2);
    TARVO_REQUIRE_KNXD(peer);
    RoutingPort port;
    port.open(OtherGroup, "0.0.0.0");
    EXPECT_EQ(peer.link(0).localAddress, port.getNetworkInterface());
    EXPECT_EQ(OtherGroup + " on " + peer.link(0).localAddress, port.getDescription());
}

// Loopback is not taken as a substitute, and after the failed open the stored interface is still
// the wildcard.
TEST(RoutingPortLinks, WildcardWithoutAMulticastInterfaceFailsTheOpen)
{
    TARVO_REQUIRE_OWN_NETWORK_NAMESPACE();
    RoutingPort port; // only lo here
    EXPECT_THROW(port.open(OtherGroup, "0.0.0.0"), Poco::Exception);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ("0.0.0.0", port.getNetworkInterface());
}

} // namespace
} // namespace tarvo::test::routing
