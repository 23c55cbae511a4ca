/*
 * Drives the tunnelling connector against a fake server and pins down how a connection starts, is
 * refused, is kept alive, ends from either side and comes back with the next send. A test scripts
 * the server through configure, acts on the connector, then compares the frames the server logged
 * and the event numbers the connector raised. Both records grow while the test runs, so what may
 * come late is awaited with waitForReceived, eventsUntil or eventually. TEST_P cases run over UDP
 * and TCP; their branches on tcp() hold the differences, chiefly that only UDP counts and
 * acknowledges tunnelling requests.
 */
#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"
#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

using namespace tarvo::test;
using tarvo::access::KnxNetIpConnector;
using Script = FakeKnxNetIpServer::Script;
using Events = std::vector<unsigned long>;

namespace {

/// The TCP_NODELAY option of every open stream socket of this process whose own port or whose
/// peer's port is `port`, read back from the socket.
std::vector<int> noDelayOfStreamsOn(unsigned short port)
{
    std::vector<int> options;
    // Listing the process's own descriptors finds both ends of a stream, as connector and server
    // share this process. If the directory can't be opened the list stays empty, which no caller
    // expecting entries accepts.
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return options;
    while (const dirent* entry = ::readdir(fds))
    {
        const int fd = std::atoi(entry->d_name);
        int type = 0;
        socklen_t length = sizeof type;
        // The order matters: atoi turns "." and ".." into 0, a real descriptor number, so dot
        // names go first. The descriptor of the listing itself follows, then everything that is no
        // socket, where getsockopt fails, and the UDP sockets.
        if (entry->d_name[0] == '.' || fd == ::dirfd(fds) ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_in ours{};
        sockaddr_in peer{};
        socklen_t ourLength = sizeof ours;
        socklen_t peerLength = sizeof peer;
        // A listening socket has no peer, so getpeername fails and the server's listener is left
        // out although its port matches.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            (ntohs(ours.sin_port) != port && ntohs(peer.sin_port) != port))
            continue;
        int noDelay = -1;
        length = sizeof noDelay;
        ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
        options.push_back(noDelay != 0 ? 1 : 0);
    }
    ::closedir(fds);
    return options;
}

/// The control endpoint HPAI of a CONNECT_REQUEST.
Bytes controlHpai(const Bytes& connectRequest)
{
    // The HPAI follows the six-octet header and is eight octets long: length, protocol, four of
    // address and two of port. The request must hold at least 14 octets.
    return Bytes(connectRequest.begin() + 6, connectRequest.begin() + 14);
}

} // namespace

TEST_P(TunnelOverBoth, RefusedConnectGivesTheStatusException)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.server.configure([](Script& s) { s.connectStatus = 0x24; });
    try
    {
        f.open();
        FAIL() << "no exception";
    }
    catch (const tarvo::access::NoMoreConnectionsException& e)
    {
        EXPECT_EQ(e.code(), 4113);
    }
    EXPECT_FALSE(f.connector->isOpen());
    // The log shows the status in decimal: 0x24 is 36.
    EXPECT_EQ(log.count("Received negative connect response (36)"), 1u);
    // A refused connect raises 1 and then 0, where a successful one raises 1 and then 2.
    EXPECT_EQ(f.eventsUntil(0), (Events{1, 0}));
}

TEST_P(TunnelOverBoth, KnxConnectionStatusConnects)
{
    f.server.configure([](Script& s) {
        // Unlike 0x24 above, this nonzero status still counts as a successful connect, and the
        // address in the response is taken over.
        s.connectStatus = 0x27;
        s.tunnelAddress = 0x1105;
    });
    f.open();
    EXPECT_TRUE(f.connector->isLogicalConnected());
    EXPECT_EQ(f.connector->getTunnelIndividualAddress(), 0x1105);
    // Length 4, type 4, then the address 0x1105 with its high octet first.
    EXPECT_EQ(f.connector->getCrd(), (Bytes{0x04, 0x04, 0x11, 0x05}));
}

TEST_P(TunnelOverBoth, ConnectWithoutAnswerFailsAfterOneAttempt)
{
    f.server.configure([](Script& s) { s.answerConnect = false; });
    try
    {
        f.open();
        FAIL() << "no exception";
    }
    catch (const tarvo::access::NoResponseLocalDeviceException& e)
    {
        EXPECT_EQ(e.code(), 4105);
    }
    // A connect is not repeated, whereas a tunnelling request without an acknowledgement goes out
    // three times.
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 1u);
    EXPECT_FALSE(f.connector->isOpen());
}

TEST_P(TunnelOverBoth, OurEndpointIsZeroOverTcpAndInNatMode)
{
    f.open();
    const Bytes hpai = controlHpai(f.lastReceived(kConnectRequest));
    if (f.tcp())
    {
        EXPECT_EQ(hpai, (Bytes{0x08, 0x02, 0, 0, 0, 0, 0, 0}));
    }
    else
    {
        const unsigned short port = f.connector->getOurPortNumber();
        // The port goes out high octet first: 0x0E57, for example, becomes 0x0E, 0x57.
        EXPECT_EQ(hpai, (Bytes{0x08, 0x01, 127, 0, 0, 1, static_cast<std::uint8_t>(port >> 8),
                               static_cast<std::uint8_t>(port & 0xFF)}));
        // NAT mode is chosen by the last argument of open, so it takes a second fixture with a
        // connector that is not open yet. The protocol octet stays 0x01 for UDP; only address and
        // port turn to zero.
        TunnelFixture nat;
        nat.connector->open(FakeKnxNetIpServer::Host, FakeKnxNetIpServer::Host, nat.server.udpPort(),
                            tarvo::knx::HostProtocol{KnxNetIpConnector::HostProtocolUdp}, true);
        EXPECT_EQ(controlHpai(nat.lastReceived(kConnectRequest)), (Bytes{0x08, 0x01, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_P(TunnelOverBoth, ServerDisconnectRequest)
{
    f.open();
    // Channel 5 does not exist here, so the answer carries status 0x21 and the connection on
    // channel 1 is untouched.
    f.server.sendDisconnectRequest(5, f.transport);
    ASSERT_TRUE(f.server.waitForReceived(kDisconnectResponse, 1));
    EXPECT_EQ(f.lastReceived(kDisconnectResponse), FakeKnxNetIpServer::frame(kDisconnectResponse, {5, 0x21}));
    EXPECT_TRUE(f.connector->isLogicalConnected()) << "a foreign channel leaves the connection up";

    f.events->clear();
    f.server.sendDisconnectRequest(1, f.transport);
    EXPECT_EQ(f.eventsUntil(4), (Events{3, 5, 4}));
    // The count includes the answer to the foreign channel, so the one for channel 1 is the
    // second.
    ASSERT_TRUE(f.server.waitForReceived(kDisconnectResponse, 2));
    EXPECT_EQ(f.lastReceived(kDisconnectResponse), FakeKnxNetIpServer::frame(kDisconnectResponse, {1, 0x00}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
    EXPECT_TRUE(f.connector->isOpen());

    f.events->clear();
    f.send(groupWrite(1));
    EXPECT_EQ(f.eventsUntil(2), (Events{1, 2})) << "the next send connects again";
    // The server numbers its channels on, so id 2 proves a new connect rather than a revived
    // channel 1.
    EXPECT_EQ(f.connector->getChannelId(), 2);
}

TEST_P(TunnelOverBoth, StrayConnectResponseIgnored)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.open();
    f.server.sendTunnelingRequest(indication(1), FakeKnxNetIpServer::Request().over(f.transport));
    ASSERT_EQ(f.delivered(1).size(), 1u);
    // Over UDP the counter has to leave 0 before the stray response comes, otherwise a wrongly
    // repeated reset to 0 would go unnoticed below.
    ASSERT_TRUE(eventually([&] { return f.connector->getReceiveSequenceCounter() == (f.tcp() ? 0 : 1); }));
    // Every value differs from the running connection: channel 9 instead of 1 and address 0x1234
    // instead of 0x11FA, so taking any of them over would show.
    f.server.send(f.transport, FakeKnxNetIpServer::frame(kConnectResponse, {0x09, 0x00, 0x08, 0x01, 127, 0, 0, 1, 0x0E,
                                                                           0x57, 0x04, 0x04, 0x12, 0x34}));
    ASSERT_TRUE(eventually([&] { return log.count("while no connect waits") > 0; }));
    EXPECT_EQ(f.connector->getChannelId(), 1);
    EXPECT_EQ(f.connector->getTunnelIndividualAddress(), 0x11FA);
    EXPECT_EQ(f.connector->getReceiveSequenceCounter(), f.tcp() ? 0 : 1);
    f.send(groupWrite(2));
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingRequest, 1));
    EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(7), 1) << "the channel of the running connection";
}

TEST_P(TunnelOverBoth, InvalidHeadersAndUnexpectedFramesAreLogged)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.open();
    Bytes version20 = FakeKnxNetIpServer::frame(kTunnelingRequest, {0x04, 0x01, 0x00, 0x00});
    // Octet 1 of the header is the protocol version; the frames of this server otherwise carry
    // 0x10.
    version20[1] = 0x20;
    const Bytes cemi = indication(1);
    version20.insert(version20.end(), cemi.begin(), cemi.end());
    // The telegram was appended after the header was built, so the total length is written again.
    // Its low octet is enough while the frame stays below 256 octets.
    version20[5] = static_cast<std::uint8_t>(version20.size());
    f.server.send(f.transport, version20);
    // Service type 0x0422 is the 1058 of the log lines below.
    const Bytes featureGet = FakeKnxNetIpServer::frame(0x0422, {0x04, 0x01, 0x00, 0x00, 0x01, 0x00});
    f.server.send(f.transport, featureGet);
    if (!f.tcp())
    {
        // The warning shows none of a datagram the reader refuses, only how much it hid.
        const std::string warning = fmt::format("Invalid KNXnet/IP header ({} octets hidden)", version20.size());
        ASSERT_TRUE(eventually([&] { return log.count(warning) == 1; }));
        ASSERT_TRUE(eventually([&] { return log.count("Received unexpected frame 1058") == 1; }));
    }
    else
    {
        // Over TCP a header of another version is no frame start: the cutter skips it as junk,
        // and the frame it cuts behind, out of step, may start at any octet of the stream: its
        // service type is hidden too. The read that ends with that frame puts it in step again.
        ASSERT_TRUE(eventually([&] { return log.count("Received unexpected frame (2 octets hidden)") == 1; }));
        f.server.send(f.transport, featureGet);
        ASSERT_TRUE(eventually([&] { return log.count("Received unexpected frame 1058") == 1; }));
    }
    EXPECT_TRUE(f.nothingDelivered());
}

TEST_P(TunnelOverBoth, EveryEndSendsDisconnect)
{
    enum End
    {
        Close,
        Destructor,
        FailedKeepAlive,
        FailedSend
    };
    for (const End end : {Close, Destructor, FailedKeepAlive, FailedSend})
    {
        SCOPED_TRACE(testing::Message() << "end " << end);
        // Each way of ending gets its own server and connector, so the single disconnect request
        // counted below belongs to it alone.
        TunnelFixture t(GetParam());
        if (end == FailedKeepAlive)
            t.connector->setTimeouts(keepAliveTimeouts());
        t.open();
        ASSERT_EQ(t.server.channels().size(), 1u);
        switch (end)
        {
        case Close:
            t.connector->close();
            break;
        case Destructor:
            // The recorder goes before the connector whose events it collects, so it does not
            // outlive it.
            t.events.reset();
            t.connector.reset();
            break;
        case FailedKeepAlive:
            t.server.configure([](Script& s) { s.connectionStateStatus = 0x29; });
            ASSERT_TRUE(t.server.waitForReceived(kDisconnectRequest, 1));
            // The list was not cleared after open, so the connect's 1, 2 stand before the 3, 5, 4
            // of the ending.
            EXPECT_EQ(t.eventsUntil(4), (Events{1, 2, 3, 5, 4}));
            break;
        case FailedSend:
            // The continue acts on the for loop, not on the switch, so the checks behind the
            // switch are passed over for this case.
            if (t.tcp())
            {
                // Over TCP nothing waits for an ack: a send fails only on a dead stream, and
                // then no disconnect can go out.
                continue;
            }
            // One lost acknowledgement for each of the three attempts; with only two, the third
            // attempt would succeed and the send would not throw.
            t.server.configure([](Script& s) { s.acks = {FakeKnxNetIpServer::Ack::lost(), FakeKnxNetIpServer::Ack::lost(), FakeKnxNetIpServer::Ack::lost()}; });
            EXPECT_THROW(t.send(groupWrite(1)), tarvo::access::NoResponseLocalDeviceException);
            break;
        }
        EXPECT_EQ(t.server.received(kDisconnectRequest).size(), 1u);
        EXPECT_TRUE(t.server.channels().empty()) << "no zombie tunnel left on the server";
    }
}

TEST_P(TunnelOverBoth, ReconnectOnceTheServerIsBack)
{
    f.open();
    f.server.configure([](Script& s) {
        s.answerConnect = false;
        s.answerDisconnect = false;
        s.answerConnectionState = false;
    });
    // The server is gone: the channel ends (over UDP by a lost ack, over TCP by the server).
    if (f.tcp())
    {
        f.server.closeStream();
        ASSERT_TRUE(f.events->waitFor(4));
    }
    else
    {
        f.server.configure([](Script& s) { s.acks = {FakeKnxNetIpServer::Ack::lost(), FakeKnxNetIpServer::Ack::lost(), FakeKnxNetIpServer::Ack::lost()}; });
        EXPECT_THROW(f.send(groupWrite(1)), tarvo::access::NoResponseLocalDeviceException);
    }
    EXPECT_FALSE(f.connector->isLogicalConnected());
    if (!f.tcp())
    {
        // With the channel gone, this send has to connect first, so it already fails there and no
        // tunnelling request leaves.
        EXPECT_THROW(f.send(groupWrite(2)), tarvo::access::NoResponseLocalDeviceException) << "no connect answer";
    }

    f.server.configure([](Script& s) {
        s.answerConnect = true;
        s.maxChannels = 2; // the first channel was never given back
    });
    f.events->clear();
    // The server's log is cumulative and over UDP already holds the lost attempts, so the wait
    // below asks for one more than now.
    const std::size_t before = f.server.received(kTunnelingRequest).size();
    f.send(groupWrite(3));
    EXPECT_EQ(f.eventsUntil(2), (Events{1, 2}));
    EXPECT_TRUE(f.connector->isLogicalConnected());
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingRequest, before + 1));
    // Octet 8 is the sequence counter, which a new channel starts at 0 again.
    EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(8), 0);
}

TEST_P(TunnelOverBoth, KeepAliveReportsTheBusState)
{
    f.connector->setTimeouts(keepAliveTimeouts());
    f.open();
    EXPECT_TRUE(f.events->waitFor(6));
    // The status changes the reported event from 6 to 7 but does not end the channel, unlike 0x21
    // and 0x29 in the other tests.
    f.server.configure([](Script& s) { s.connectionStateStatus = 0x27; });
    EXPECT_TRUE(f.events->waitFor(7));
    EXPECT_TRUE(f.connector->isLogicalConnected()) << "0x27 counts as success";
}

TEST_P(TunnelOverBoth, ConnectionStateAnswerWithConnectionIdErrorEndsIt)
{
    f.connector->setTimeouts(keepAliveTimeouts());
    f.open();
    f.server.configure([](Script& s) { s.connectionStateStatus = 0x21; });
    EXPECT_EQ(f.eventsUntil(4), (Events{1, 2, 3, 5, 4}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
    // The server denied knowing the connection, yet the connector still sends its disconnect
    // request.
    EXPECT_TRUE(f.server.waitForReceived(kDisconnectRequest, 1));
}

TEST_P(TunnelOverBoth, CoreVersionBelowTwoAsksForTheStateAtOnce)
{
    f.connector->setCoreVersion(1);
    f.open();
    // There is no wait here on purpose: the request has to be in the log by the time open returns.
    // The second connector, whose core version is left alone, sends none during open.
    EXPECT_EQ(f.server.received(kConnectionStateRequest).size(), 1u) << "before open returned";

    TunnelFixture later(GetParam());
    later.open();
    EXPECT_TRUE(later.server.received(kConnectionStateRequest).empty());
}

TEST_P(TunnelOverBoth, DisconnectWhenNotConnectedSendsNothing)
{
    f.open();
    f.connector->disconnectLogical();
    ASSERT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    // The channel has already ended, so the second call returns without a frame and the count
    // stays at 1.
    f.connector->disconnectLogical();
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
}

TEST_P(TunnelOverBoth, FailedDisconnectStillEndsTheChannel)
{
    f.open();
    f.server.configure([](Script& s) { s.answerDisconnect = false; });
    EXPECT_THROW(f.connector->disconnectLogical(), tarvo::access::NoResponseLocalDeviceException);
    EXPECT_FALSE(f.connector->isLogicalConnected());
    f.server.configure([](Script& s) {
        s.answerDisconnect = true;
        // The unanswered disconnect may leave the first channel taken on the server, so there has
        // to be room for a second.
        s.maxChannels = 2;
    });
    f.connector->open();
    EXPECT_TRUE(f.connector->isLogicalConnected()) << "the next connect works on a fresh socket";
}

TEST(KnxNetIpConnector, SecureIsNotSupported)
{
    tarvo::access::TunnelingConnector connector;
    // Switching security off is refused like switching it on, and neither needs a connection.
    for (const bool secure : {true, false})
    {
        try
        {
            connector.enableSecure(secure);
            FAIL() << "no exception";
        }
        catch (const tarvo::access::AccessPortException& e)
        {
            EXPECT_EQ(e.code(), 0x1000);
            EXPECT_EQ(e.message(), "Security is not supported");
        }
    }
}

TEST(KnxNetIpConnector, TcpStreamSendsWithoutWaitingForAcknowledgements)
{
    // Both ends of the tunnel's stream, the connector's and the server's, send each small frame
    // at once instead of holding it until the peer acknowledged the one before.
    TunnelFixture f(Transport::Tcp);
    f.open();
    // Two entries, one for each end of the single stream.
    EXPECT_EQ(noDelayOfStreamsOn(f.server.tcpPort()), (std::vector<int>{1, 1}));
}

TEST(KnxNetIpConnector, TcpEndOfStreamEndsTheChainAtOnce)
{
    TunnelFixture f(Transport::Tcp);
    f.open();
    f.events->clear();
    f.server.closeStream();
    // When the stream itself ends there is no 3 in front, unlike the 3, 5, 4 of a channel that
    // ends by disconnect or by a failed keep-alive.
    EXPECT_EQ(f.eventsUntil(4), (Events{5, 4}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
    f.events->clear();
    f.send(groupWrite(1));
    EXPECT_EQ(f.eventsUntil(2), (Events{1, 2}));
}

TEST(KnxNetIpConnector, TcpStreamCarriesSeveralAndSplitFrames)
{
    TunnelFixture f(Transport::Tcp);
    f.open();
    const auto request = [](std::uint8_t tag) {
        Bytes body{0x04, 0x01, 0x00, 0x00};
        const Bytes cemi = indication(tag);
        body.insert(body.end(), cemi.begin(), cemi.end());
        return FakeKnxNetIpServer::frame(kTunnelingRequest, body);
    };
    // The 0x06 looks like the start of a header, but 0x00 is not the version 0x10 that must
    // follow, so the reader has to go on searching.
    Bytes stream{0xAA, 0x06, 0x00}; // stray octets
    for (std::uint8_t tag : {1, 2})
    {
        const Bytes frame = request(tag);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const Bytes third = request(3);
    // Seven octets are the whole header and one octet of the body: the reader knows the frame's
    // length but must keep the piece until the rest comes.
    stream.insert(stream.end(), third.begin(), third.begin() + 7);
    f.server.sendStream(stream);
    EXPECT_EQ(f.delivered(2), (std::vector<Bytes>{indication(1), indication(2)}));
    // The rest alone has no header, so the third telegram only arrives if the first seven octets
    // were kept.
    f.server.sendStream(Bytes(third.begin() + 7, third.end()));
    EXPECT_EQ(f.delivered(1), (std::vector<Bytes>{indication(3)}));
}

TEST_P(TunnelOverBoth, OpenAgainAfterCloseConnectsAnew)
{
    f.open();
    f.connector->close();
    EXPECT_TRUE(f.server.channels().empty());
    // Without arguments, open uses the endpoint given to the first open; close did not discard it.
    f.connector->open();
    EXPECT_TRUE(f.connector->isLogicalConnected());
    EXPECT_EQ(f.connector->getChannelId(), 2);
}
