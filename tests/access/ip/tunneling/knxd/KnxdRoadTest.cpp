// One bus through knxd with both ports on it: the tunnelling port to knxd at 10.200.0.2 and the
// routing port on this side of the link, knxd routing group telegrams between its tunnels and
// 224.0.23.12.

#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"

#include "support/EventRecorder.h"
#include "support/KnxdNamespace.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tarvo::test;
using tarvo::access::KnxPacket;
using tarvo::access::RoutingPort;
using tarvo::access::TunnelingPort;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t RoutingPortAddress = 0xFF12; // 15.15.18

/// An L_Data.req of a GroupValue_Write of `value` to `destination`, source left to the port.
Bytes groupWrite(std::uint16_t destination, std::uint8_t value)
{
    return Bytes{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, static_cast<std::uint8_t>(destination >> 8),
                 static_cast<std::uint8_t>(destination & 0xFF), 0x01, 0x00, static_cast<std::uint8_t>(0x80 | value)};
}

/// The L_Data.ind telegrams to `destination` the connector's receive queue holds within the
/// time; other packets are passed over.
std::vector<Bytes> indicationsTo(tarvo::connector::QueueConnector& connector, std::uint16_t destination,
                                 std::chrono::milliseconds limit)
{
    std::vector<Bytes> found;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end)
    {
        std::shared_ptr<tarvo::connector::Packet> packet;
        try
        {
            packet = connector.waitReceive(100);
        }
        catch (const Poco::TimeoutException&)
        {
            continue;
        }
        const auto telegram = KnxPacket::convert(packet);
        if (!telegram)
            continue;
        const Bytes& bytes = telegram->getBuffer();
        if (bytes.size() >= 8 && bytes[0] == 0x29 && ((bytes[6] << 8) | bytes[7]) == destination)
            found.push_back(bytes);
    }
    return found;
}

std::uint16_t sourceOf(const Bytes& telegram)
{
    return static_cast<std::uint16_t>((telegram[4] << 8) | telegram[5]);
}

class KnxdRoad : public ::testing::Test
{
protected:
    explicit KnxdRoad(KnxdNamespace::Settings settings = KnxdNamespace::Settings::CommandLine)
        : peer(1, KnxdNamespace::Routing::On, settings)
    {
    }

    void SetUp() override
    {
        if (!peer.running())
            return;
        routing.enableRxQueue(true);
        routing.open("224.0.23.12", peer.localAddress());
        tunnel.enableSignals(true);
        tunnel.keepSignalsEnabled(true);
        tunnel.setIpAddress(peer.serverAddress());
        tunnel.setNetworkInterface(peer.localAddress());
        events = std::make_unique<EventRecorder>(tunnel);
        tunnel.open();
        tunnel.enableRxQueue(true);
    }

    /// A write through the tunnelling port reaches the routing port once, from the tunnel's address.
    void tunnelToRouting(std::uint16_t destination)
    {
        events->clear();
        tunnel.send(std::make_shared<KnxPacket>(groupWrite(destination, 1)));
        EXPECT_TRUE(events->waitFor(10)) << "confirmed";
        const auto arrived = indicationsTo(routing, destination, std::chrono::milliseconds(1500));
        ASSERT_EQ(arrived.size(), 1u) << "knxd output: " << peer.knxdOutput();
        EXPECT_EQ(sourceOf(arrived.front()), tunnel.getTunnelIndividualAddress());
        EXPECT_EQ(arrived.front().back(), 0x81);
    }

    /// A write from the routing port reaches the tunnelling port once, as L_Data.ind from 15.15.18.
    void routingToTunnel(std::uint16_t destination)
    {
        routing.send(std::make_shared<KnxPacket>(groupWrite(destination, 0)));
        const auto arrived = indicationsTo(tunnel, destination, std::chrono::milliseconds(1500));
        ASSERT_EQ(arrived.size(), 1u) << "knxd output: " << peer.knxdOutput();
        EXPECT_EQ(sourceOf(arrived.front()), RoutingPortAddress);
        EXPECT_EQ(arrived.front().back(), 0x80);
    }

    /// Both ports close and say so.
    void closeBoth()
    {
        tunnel.close();
        routing.close();
        EXPECT_FALSE(tunnel.isOpen());
        EXPECT_FALSE(routing.isOpen());
        EXPECT_TRUE(events->waitFor(4)) << "closed";
    }

    void TearDown() override { events.reset(); }

    KnxdNamespace peer;
    RoutingPort routing;
    TunnelingPort tunnel;
    std::unique_ptr<EventRecorder> events;
};

/// knxd started from its ini file, routing through its pace filter.
class KnxdRoadFromIniFile : public KnxdRoad
{
protected:
    KnxdRoadFromIniFile()
        : KnxdRoad(KnxdNamespace::Settings::IniFile)
    {
    }
};

} // namespace

TEST_F(KnxdRoad, TunnelToRouting)
{
    TARVO_REQUIRE_KNXD(peer);
    ASSERT_TRUE(tunnel.isOpen() && routing.isOpen());
    tunnelToRouting(0x0A11);
    closeBoth();
}

TEST_F(KnxdRoad, RoutingToTunnel)
{
    TARVO_REQUIRE_KNXD(peer);
    ASSERT_TRUE(tunnel.isOpen() && routing.isOpen());
    routingToTunnel(0x0A12);
    closeBoth();
}

// The new knxd does not know the tunnel's channel: the port finds that out and connects again on
// the next write; the routing port needs nothing.
TEST_F(KnxdRoad, BothDirectionsAfterKnxdRestartSlow)
{
    TARVO_REQUIRE_KNXD(peer);
    ASSERT_TRUE(tunnel.isOpen() && routing.isOpen());
    tunnelToRouting(0x0A13);
    ASSERT_TRUE(peer.restartKnxd()) << peer.why();
    ASSERT_TRUE(events->waitFor(4, std::chrono::seconds(40))) << "the tunnel's loss is found";
    tunnelToRouting(0x0A14);
    EXPECT_TRUE(tunnel.isOpen()) << "connected again";
    routingToTunnel(0x0A15);
    closeBoth();
}

TEST_F(KnxdRoadFromIniFile, TunnelToRouting)
{
    TARVO_REQUIRE_KNXD(peer);
    EXPECT_FALSE(peer.iniFile().empty());
    ASSERT_TRUE(tunnel.isOpen() && routing.isOpen());
    tunnelToRouting(0x0A16);
    closeBoth();
}
