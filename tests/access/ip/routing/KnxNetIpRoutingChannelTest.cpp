/*
 * Checks how a routing channel sends and receives multicast datagrams on the loopback interface,
 * and the echo rule it relies on. A sent datagram comes back to its own sender; RoutingEcho
 * remembers the pending bytes, takes the matching datagram out of the receive path and wakes the
 * waiting sender. The first tests drive that rule alone, the others open a channel and let a
 * ScriptedRouter play a second host on the group. What the channel hands up is read from its
 * receive queue, which openChannel() turns on before opening.
 */
#include "access/core/AccessPortException.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingEcho.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

TARVO_KNXD_TEST_PROGRAM();

namespace tarvo::test::routing {
namespace {

using access::KnxNetIpPacket;
using access::KnxNetIpRoutingChannel;
using access::RoutingEcho;

const Poco::Net::IPAddress kOwn("127.0.0.1");
const Poco::Net::IPAddress kOther("127.0.0.2");

// The echo rule on its own: which datagram ends a pending transmission.
TEST(RoutingEcho, OnlyThePendingBytesFromTheOwnAddressEndTheWait)
{
    const Bytes sent = ScriptedRouter::frame(RoutingIndication, groupWrite());
    // Same length, one bit of the last octet changed, so a match has to compare the bytes to the
    // very end.
    Bytes other = sent;
    other.back() ^= 0x01;
    struct Case
    {
        const char* name;
        bool pending;
        const Bytes* datagram;
        const Poco::Net::IPAddress* sender;
        bool taken;
    };
    // Taking needs three things together: a pending transmission, equal bytes and the own address
    // as sender. Each later row breaks exactly one of them.
    const Case cases[] = {
        {"pending, own bytes from the interface", true, &sent, &kOwn, true},
        {"pending, own bytes from another host", true, &sent, &kOther, false},
        {"pending, other bytes from the interface", true, &other, &kOwn, false},
        {"nothing pending, own bytes from the interface", false, &sent, &kOwn, false},
    };
    for (const Case& c : cases)
    {
        RoutingEcho echo;
        if (c.pending)
            echo.expect(sent);
        EXPECT_EQ(c.taken, echo.take(c.datagram->data(), c.datagram->size(), *c.sender, kOwn)) << c.name;
        // A datagram that was taken lets the wait succeed at once; in the other rows it runs out
        // after 1 ms.
        EXPECT_EQ(c.taken, echo.wait(1)) << c.name;
        // A datagram that doesn't match leaves the transmission pending, so the real echo can
        // still end the wait.
        EXPECT_EQ(c.pending && !c.taken, echo.isPending()) << c.name;
    }
}

TEST(RoutingEcho, LateEchoIsTakenUntilTheNextTransmissionReplacesIt)
{
    const Bytes first = ScriptedRouter::frame(RoutingIndication, groupWrite());
    const Bytes second = ScriptedRouter::frame(RoutingIndication, groupWrite(0x29, 0xB0));
    RoutingEcho echo;
    echo.expect(first);
    // A wait that runs out doesn't drop the expected bytes, which is why the echo is still taken
    // on the next line and not handed up as foreign traffic.
    EXPECT_FALSE(echo.wait(10));
    EXPECT_TRUE(echo.take(first.data(), first.size(), kOwn, kOwn)) << "late, before the next transmission";

    echo.expect(first);
    EXPECT_FALSE(echo.wait(10));
    // Replaces the first datagram. Its echo is now treated as ordinary traffic, and only the
    // second datagram can end the wait.
    echo.expect(second);
    EXPECT_FALSE(echo.take(first.data(), first.size(), kOwn, kOwn)) << "replaced: handed up";
    EXPECT_FALSE(echo.wait(1)) << "the late echo must not wake the next sender";
    EXPECT_TRUE(echo.take(second.data(), second.size(), kOwn, kOwn));
    // The echo arrived before this wait began; the result is kept, so the wait still succeeds.
    EXPECT_TRUE(echo.wait(1));
}

// The tests use the real routing port and multicast groups on lo, so they run only in a network
// namespace of their own.
class RoutingChannel : public ::testing::Test
{
protected:
    void SetUp() override { TARVO_REQUIRE_OWN_NETWORK_NAMESPACE(); }

    /// A channel open on the group on lo, its receive queue on.
    std::unique_ptr<KnxNetIpRoutingChannel> openChannel(const std::string& group, bool systemSetup = false)
    {
        auto channel = std::make_unique<KnxNetIpRoutingChannel>();
        channel->setSystemSetupChannel(systemSetup);
        // The mode and the queue are set before open(), so the first datagram after joining the
        // group is already filtered and queued.
        channel->enableRxQueue(true);
        channel->open(group, Loopback, 1);
        return channel;
    }

    // Gives back empty bytes when no packet arrives in time, so an expected empty hex text means
    // that nothing was handed up.
    static Bytes received(connector::QueueConnector& channel, long milliseconds = 500)
    {
        const auto packet = nextPacket(channel, milliseconds);
        return packet ? packet->getBuffer() : Bytes();
    }
};

TEST_F(RoutingChannel, SendReturnsOnItsEchoWhichIsNotHandedUp)
{
    auto channel = openChannel(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes datagram = ScriptedRouter::frame(RoutingIndication, groupWrite());

    // Returns once the echo has come back, so by the next line the datagram has been on the wire.
    channel->send(std::make_shared<KnxNetIpPacket>(datagram));

    const auto onTheWire = router.receive(1000);
    ASSERT_TRUE(onTheWire);
    EXPECT_EQ(hexText(datagram), hexText(*onTheWire));
    EXPECT_EQ("127.0.0.1", router.lastSender().host().toString());
    EXPECT_EQ(KnxNetIpRoutingChannel::Port, router.lastSender().port());
    EXPECT_EQ("", hexText(received(*channel, 200))) << "the echo reached the listeners";
}

TEST_F(RoutingChannel, HandsUpOtherHostsAndOwnBytesWhenNothingIsPending)
{
    auto channel = openChannel(SystemSetupGroup);
    const Bytes datagram = ScriptedRouter::frame(RoutingIndication, groupWrite());
    // This send uses up its echo, so nothing is pending when the routers below send the same
    // bytes.
    channel->send(std::make_shared<KnxNetIpPacket>(datagram));

    ScriptedRouter otherHost(SystemSetupGroup, Loopback, OtherLoopbackHost);
    otherHost.send(datagram);
    EXPECT_EQ(hexText(datagram), hexText(received(*channel))) << "same bytes from another host";

    // From the interface address, with nothing pending: an ordinary datagram.
    ScriptedRouter ownHost(SystemSetupGroup, Loopback);
    ownHost.send(datagram);
    EXPECT_EQ(hexText(datagram), hexText(received(*channel))) << "own bytes, nothing pending";
}

TEST_F(RoutingChannel, DropsDatagramsThatFailTheCheckAndKeepsReceiving)
{
    auto channel = openChannel(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes good = ScriptedRouter::frame(RoutingIndication, groupWrite());
    // The header still states the full length, two octets more than arrive.
    const Bytes cut(good.begin(), good.end() - 2);
    Bytes version2 = good;
    // The second octet holds the protocol version, 0x10 in a valid frame.
    version2[1] = 0x20;
    Bytes longHeader = good;
    longHeader[0] = 0x40; // beyond the datagram
    const Bytes oversized = ScriptedRouter::frame(RoutingIndication, Bytes(400, 0x11));
    const Bytes tiny{0x06};

    // The bad datagrams go first and the good one last. If one of them were handed up it would be
    // read before the good one, and if one stopped the receiver the good one would never arrive.
    for (const Bytes* bad : std::initializer_list<const Bytes*>{&cut, &version2, &longHeader, &oversized, &tiny})
        router.send(*bad);
    router.send(good);

    EXPECT_EQ(hexText(good), hexText(received(*channel, 1000)));
    EXPECT_EQ("", hexText(received(*channel, 100)));
    EXPECT_TRUE(channel->isOpen());
}

TEST_F(RoutingChannel, SystemSetupChannelHandsUpOnlySystemBroadcasts)
{
    auto channel = openChannel(SystemSetupGroup, true);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes indication = ScriptedRouter::frame(RoutingIndication, groupWrite());
    const Bytes broadcast = ScriptedRouter::frame(RoutingSystemBroadcast, groupWrite(0x29, 0xAC));

    // Sent first on purpose: if the channel let it through, it would be the first packet read and
    // not the broadcast.
    router.send(indication);
    router.send(broadcast);

    EXPECT_EQ(hexText(broadcast), hexText(received(*channel, 1000)));
    EXPECT_EQ("", hexText(received(*channel, 100)));
}

TEST_F(RoutingChannel, HearsOnlyItsOwnGroup)
{
    auto channel = openChannel(OtherGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes datagram = ScriptedRouter::frame(RoutingIndication, groupWrite());

    router.send(datagram, SystemSetupGroup);
    // Port 0 lets the system pick a free port. The datagram goes to the interface address itself,
    // so it reaches the right port without passing through the group.
    Poco::Net::DatagramSocket unicast(Poco::Net::SocketAddress(OtherLoopbackHost, 0), false);
    unicast.sendTo(datagram.data(), static_cast<int>(datagram.size()),
                   Poco::Net::SocketAddress(Loopback, KnxNetIpRoutingChannel::Port));
    EXPECT_EQ("", hexText(received(*channel, 200))) << "another group or unicast reached the channel";

    // The same bytes sent to the channel's own group do arrive, which shows that the silence
    // before came from the filter and not from a deaf channel.
    router.send(datagram, OtherGroup);
    EXPECT_EQ(hexText(datagram), hexText(received(*channel)));
}

TEST_F(RoutingChannel, InterfaceThatNoInterfaceOwnsLeavesItClosed)
{
    // An address no interface has, the wildcard address and a text that isn't an address; open()
    // must refuse all three.
    for (const char* address : {"10.9.9.9", "0.0.0.0", "no address"})
    {
        // A new channel for each address, so an error code from an earlier round can't satisfy the
        // check.
        KnxNetIpRoutingChannel channel;
        EXPECT_THROW(channel.open(SystemSetupGroup, address, 1), Poco::Exception) << address;
        EXPECT_FALSE(channel.isOpen()) << address;
        EXPECT_NE(0u, channel.getLastErrorCode()) << address;
        // A failed open() must not leave the receive thread running on a socket that was never set
        // up.
        EXPECT_FALSE(channel.getRxCallbackThread().isRunning()) << address;
    }
}

TEST_F(RoutingChannel, EmptyPacketIsARangeErrorAndNothingIsSent)
{
    auto channel = openChannel(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    // An empty packet has no frame to send; it is refused by an exception, and the router checks
    // that no datagram went out.
    EXPECT_THROW(channel->send(std::make_shared<KnxNetIpPacket>()), Poco::RangeException);
    EXPECT_FALSE(router.receive(100));
}

TEST_F(RoutingChannel, ReopensOnAFreshSocket)
{
    auto channel = openChannel(SystemSetupGroup);
    channel->close();
    // The second open() has to join the group again, which the datagram from the router proves.
    channel->open(SystemSetupGroup, Loopback, 1);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes datagram = ScriptedRouter::frame(RoutingIndication, groupWrite());
    router.send(datagram);
    EXPECT_EQ(hexText(datagram), hexText(received(*channel)));
    // Sending is tried as well, since the echo has to be recognised on the new socket too.
    channel->send(std::make_shared<KnxNetIpPacket>(datagram));
}

} // namespace
} // namespace tarvo::test::routing
