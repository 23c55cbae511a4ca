// The tunnelling port against knxd, a real KNXnet/IP server (core and tunnelling version 1,
// four tunnels 1.1.251 to 1.1.254), in a network namespace of its own.

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "knx/AddressFormatter.h"

#include "support/EventRecorder.h"
#include "support/Eventually.h"
#include "support/KnxdNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TARVO_KNXD_TEST_PROGRAM();

using namespace tarvo::test;
using tarvo::access::KnxPacket;
using tarvo::access::TunnelingConnector;
using tarvo::access::TunnelingPort;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// An L_Data.req of a GroupValue_Write 1 to 1/0/1 (the server puts in the tunnel's address).
Bytes groupWrite()
{
    // The group address 1/0/1 is 0x0801: main group 1 shifted left by 11 bits gives 0x0800, plus
    // subgroup 1. The last octet 0x81 is the write service 0x80 with the value 1 in its low bits.
    return Bytes{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x81};
}

// Drops event 12, so the tests can compare the order of the remaining events without depending on
// when or how often 12 was raised.
std::vector<unsigned long> withoutModified(std::vector<unsigned long> events)
{
    events.erase(std::remove(events.begin(), events.end(), 12ul), events.end());
    return events;
}

class KnxdTunnel : public ::testing::Test
{
protected:
    std::unique_ptr<TunnelingPort> makePort() const
    {
        auto port = std::make_unique<TunnelingPort>();
        port->enableSignals(true);
        port->keepSignalsEnabled(true);
        port->setIpAddress(peer.serverAddress());
        port->setNetworkInterface(peer.localAddress());
        return port;
    }

    /// Opens the port with its events recorded from the start; the record is cleared once the
    /// opening events were delivered.
    void openPort()
    {
        // The recorder is attached before open, or events 1 and 2 could be missed. Waiting for
        // event 2 before clearing keeps a late opening event out of the record that the test
        // examines afterwards.
        port = makePort();
        events = std::make_unique<EventRecorder>(*port);
        port->open();
        ASSERT_TRUE(port->isOpen()) << peer.knxdOutput();
        ASSERT_TRUE(events->waitFor(2));
        events->clear();
    }

    void TearDown() override
    {
        // The recorder was built on the port, so it goes first; both are gone before the peer
        // member is destroyed.
        events.reset();
        port.reset();
    }

    /// A tunnelling connection of its own, not through a port.
    std::unique_ptr<TunnelingConnector> rawTunnel() const
    {
        // Uses one of the server's four tunnels until it is closed, which lets a test count or
        // exhaust them.
        auto tunnel = std::make_unique<TunnelingConnector>();
        tunnel->setCoreVersion(1);
        tunnel->open(peer.localAddress(), peer.serverAddress(), KnxdNamespace::Port, tarvo::knx::HostProtocol{1},
                     false);
        return tunnel;
    }

    /// A group write through the port, confirmed (event 10).
    static void writeConfirmed(TunnelingPort& port, EventRecorder& events)
    {
        port.send(std::make_shared<KnxPacket>(groupWrite()));
        EXPECT_TRUE(events.waitFor(10)) << "confirmed";
    }

    /// After the tunnel was lost: the next group write connects again (events 1, 2 first) and
    /// is confirmed; then the port is closed.
    static void writeReconnectsAndCloses(TunnelingPort& port, EventRecorder& events)
    {
        // Without the clear, a confirmation recorded earlier would satisfy the wait for event 10,
        // and the first two entries would not be those of the reconnect.
        events.clear();
        writeConfirmed(port, events);
        const auto raised = withoutModified(events.events());
        // Guards the begin() + 2 below; on a failure the helper returns here and does not close
        // the port.
        ASSERT_GE(raised.size(), 2u);
        EXPECT_EQ(std::vector<unsigned long>(raised.begin(), raised.begin() + 2), (std::vector<unsigned long>{1, 2}));
        EXPECT_TRUE(port.isOpen());
        port.close();
    }

    // Declared first and so destroyed last: the server's namespace outlives the port and the
    // recorder.
    KnxdNamespace peer;
    std::unique_ptr<TunnelingPort> port;
    std::unique_ptr<EventRecorder> events;
};

} // namespace

TEST_F(KnxdTunnel, OpensAndConfirmsAGroupWrite)
{
    TARVO_REQUIRE_KNXD(peer);
    openPort();
    const unsigned short tunnel = port->getTunnelIndividualAddress();
    // The bounds are the ends of the tunnel range: 1.1.251 is 0x11FB (1 << 12 | 1 << 8 | 251) and
    // 1.1.254 is 0x11FE.
    EXPECT_GE(tunnel, 0x11FB);
    EXPECT_LE(tunnel, 0x11FE);
    EXPECT_EQ(port->getLayer(), 1u);
    EXPECT_EQ(port->getMaxApduLength(), 15u) << "knxd refuses the M_PropRead";
    EXPECT_EQ(port->getTransportProtocol(), 1u);
    EXPECT_EQ(port->getDescription(), peer.serverAddress() + " (" +
                                          tarvo::knx::AddressFormatter::formatIndividualUnpadded(tunnel) + ") knxd");
    writeConfirmed(*port, *events);
    port->close();
    EXPECT_FALSE(port->isOpen());
}

TEST_F(KnxdTunnel, OpenCloseNeverLeaksSlots)
{
    TARVO_REQUIRE_KNXD(peer);
    // Six cycles exceed the four tunnels, so if close left a tunnel occupied, the fifth open would
    // already fail.
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        auto port = makePort();
        port->open();
        ASSERT_TRUE(port->isOpen()) << "cycle " << cycle;
        port->close();
    }
    {
        auto port = makePort();
        port->open();
        ASSERT_TRUE(port->isOpen());
    } // destroyed without close
    std::vector<std::unique_ptr<TunnelingConnector>> tunnels;
    // Taking all four tunnels at once proves that none is still held, neither by the cycles nor by
    // the port destroyed while open.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NO_THROW(tunnels.push_back(rawTunnel())) << "tunnel " << i;
        EXPECT_TRUE(tunnels.back()->isLogicalConnected());
    }
    for (auto& tunnel : tunnels)
        tunnel->close();
}

TEST_F(KnxdTunnel, ZombieSlotsGiveClearError)
{
    TARVO_REQUIRE_KNXD(peer);
    std::vector<std::unique_ptr<TunnelingConnector>> tunnels;
    for (int i = 0; i < 4; ++i)
        tunnels.push_back(rawTunnel());
    // The raw tunnels occupy all four places, so the port asks for a fifth.
    auto port = makePort();
    try
    {
        port->open();
        ADD_FAILURE() << "opened a fifth tunnel";
    }
    catch (const tarvo::access::NoMoreConnectionsException& e)
    {
        EXPECT_EQ(e.code(), 4113);
    }
    EXPECT_FALSE(port->isOpen());
    // The refused open must also leave the connection below the port closed, not just the port's
    // own state.
    EXPECT_FALSE(port->getTunnelConnection().isOpen());
    for (auto& tunnel : tunnels)
        tunnel->close();
}

TEST_F(KnxdTunnel, KnxdKilledSlow)
{
    TARVO_REQUIRE_KNXD(peer);
    openPort();
    peer.killKnxd();
    EXPECT_TRUE(events->waitFor(5, std::chrono::seconds(40))) << "the keep-alive finds the server gone";
    // The state is polled because it may change slightly after event 5 is delivered.
    EXPECT_TRUE(eventually([&] { return !port->isOpen(); }, 2000));

    ASSERT_TRUE(peer.restartKnxd()) << peer.why();
    writeReconnectsAndCloses(*port, *events);
}

TEST_F(KnxdTunnel, KnxdRestartedSlow)
{
    TARVO_REQUIRE_KNXD(peer);
    openPort();
    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.restartKnxd()) << peer.why();
    // The case needs a short gap: the port is to meet a running server that does not know its
    // channel, not an absent one as in KnxdKilledSlow.
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, std::chrono::seconds(2));
    ASSERT_TRUE(events->waitFor(4, std::chrono::seconds(40))) << "the new knxd does not know the channel";
    const auto ended = withoutModified(events->events());
    ASSERT_GE(ended.size(), 3u);
    // Only the last three events are compared, so earlier ones do not matter; the size check above
    // keeps end() - 3 inside the list.
    EXPECT_EQ(std::vector<unsigned long>(ended.end() - 3, ended.end()), (std::vector<unsigned long>{3, 5, 4}));
    EXPECT_FALSE(port->isOpen());
    writeReconnectsAndCloses(*port, *events);
}
