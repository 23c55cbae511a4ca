#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;
using Clock = std::chrono::steady_clock;

/// The first cEMI telegram of the connector's queue within the time that is an L_Data.ind to the
/// destination; raw KNXnet/IP frames and other telegrams are passed over.
Bytes indicationTo(connector::QueueConnector& connector, std::uint16_t destination, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end)
    {
        const auto telegram = access::KnxPacket::convert(nextPacket(connector, 100));
        if (!telegram)
            continue;
        const Bytes& bytes = telegram->getBuffer();
        if (bytes.size() >= 8 && bytes[0] == 0x29 && ((bytes[6] << 8) | bytes[7]) == destination)
            return bytes;
    }
    return Bytes();
}

// knxd routes on 224.0.23.12 on its side of the link and serves a tunnel: a telegram crosses it
// from the routing port to the tunnel and back.
TEST(RoutingPortKnxd, TelegramsCrossKnxdBetweenRoutingAndATunnel)
{
    KnxdNamespace peer;
    TARVO_REQUIRE_KNXD(peer);
    RoutingPort port;
    port.enableRxQueue(true);
    port.open(SystemSetupGroup, peer.localAddress());
    access::TunnelingConnector tunnel;
    tunnel.enableSignals(true);
    tunnel.keepSignalsEnabled(true);
    tunnel.enableRxQueue(true);
    tunnel.open(peer.localAddress(), peer.serverAddress(), 1);

    port.send(std::make_shared<KnxPacket>(cemi(0x11, 0xBC, 0xE0, 0x0000, 0x0A03, {0x00, 0x81})));
    const Bytes atTunnel = indicationTo(tunnel, 0x0A03, std::chrono::seconds(3));
    ASSERT_FALSE(atTunnel.empty()) << "knxd did not pass the routed telegram on; its output: " << peer.knxdOutput();
    EXPECT_EQ(0xFF12, (atTunnel[4] << 8) | atTunnel[5]) << hexText(atTunnel);

    tunnel.send(std::make_shared<KnxPacket>(cemi(0x11, 0xBC, 0xE0, 0x0000, 0x0A04, {0x00, 0x80})));
    const Bytes atPort = indicationTo(port, 0x0A04, std::chrono::seconds(3));
    ASSERT_FALSE(atPort.empty()) << "knxd did not route the tunnel's telegram; its output: " << peer.knxdOutput();
    EXPECT_EQ(0x80, atPort.back()) << hexText(atPort);
}

} // namespace
} // namespace tarvo::test::routing
