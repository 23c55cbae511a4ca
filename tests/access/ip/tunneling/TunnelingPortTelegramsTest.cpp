// The tunnelling port's telegram path against the fake server on loopback: each telegram on
// its connection, the feature information of the server and the frames the tunnel rejects.

#include "access/ip/tunneling/TunnelingPortFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tarvo::test;
using namespace tarvo::test::tunneling;
using tarvo::access::TunnelingPort;
using P = TunnelingPort;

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
