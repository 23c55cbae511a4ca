/*
 * Runs the UDP and TCP socket layers against plain Poco sockets on the loopback interface, with
 * the test itself playing the server. A fixture opens the layer towards a port the system picked;
 * the test then sends raw octets from the server side and polls receive(), which appends the
 * packets it made to a vector that keeps growing across calls. Over UDP one datagram gives one
 * packet, over TCP the layer cuts frames out of the stream by their headers and keeps an
 * unfinished one pending. The log tests compare the debug line of each read with a dump in which
 * key octets are masked or counted as hidden.
 */
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "connector/Packet.h"
#include "support/LogCapture.h"
#include "support/OctetStrings.h"
#include "support/TelegramBytes.h"
#include "utility/HexDump.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace tarvo::access;
using tarvo::test::Bytes;
using tarvo::test::concat;
using Packets = std::vector<std::shared_ptr<KnxNetIpPacket>>;

namespace {

const std::string kHost = "127.0.0.1";

// Builds a frame of 6 header octets and `payload` copies of the tag. The length field's high octet
// is fixed at 0, so the field matches the size up to a payload of 249 (6 + 249 = 255); a payload
// of 394 gives 400 octets with 0x90 in the length octet.
Bytes frame(std::uint8_t version, std::uint8_t tag, std::size_t payload = 4)
{
    Bytes bytes{0x06, version, 0x04, 0x20, 0x00, static_cast<std::uint8_t>(6 + payload)};
    bytes.insert(bytes.end(), payload, tag);
    return bytes;
}

/// A TUNNELLING_REQUEST on channel 1 with a cEMI message.
Bytes tunnelling(const Bytes& cemi)
{
    // The total length covers the 6 header octets, the 4 octets of the connection header and the
    // cEMI message: 16 cEMI octets give 26, or 0x1A.
    Bytes bytes{0x06, 0x10, 0x04, 0x20, 0x00, static_cast<std::uint8_t>(10 + cemi.size()), 0x04, 0x01, 0x00, 0x00};
    bytes.insert(bytes.end(), cemi.begin(), cemi.end());
    return bytes;
}

// A complete 10-octet frame without a key, which the log tests put next to the key-bearing one to
// see that it stays readable.
const Bytes kAck{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00};
/// The confirmation of an A_Key_Write of the key 5A C3 96 0F (octets 22..25), as a server
/// tunnels it back.
const Bytes kKeyWriteConfirmation =
    tunnelling({0x2E, 0x00, 0xB0, 0x60, 0x11, 0xFA, 0x11, 0x0A, 0x06, 0x43, 0xD3, 0x01, 0x5A, 0xC3, 0x96, 0x0F});
// One pair of asterisks for each of the four key octets, so a masked key keeps its place and
// length in the line.
const char* const kHiddenKey = "** ** ** **";

std::string hex(const Bytes& bytes)
{
    return tarvo::utility::HexDump::plain(bytes.data(), bytes.size());
}

/// The "KNXNet/IP rx: " lines, without that text.
std::vector<std::string> rxLines(const tarvo::test::LogCapture& capture)
{
    const std::string prefix = "KNXNet/IP rx: ";
    std::vector<std::string> lines;
    for (const std::string& text : capture.texts())
    {
        // With start position 0, rfind can match at index 0 only, which makes this a test for a
        // leading prefix.
        if (text.rfind(prefix, 0) == 0)
            lines.push_back(text.substr(prefix.size()));
    }
    return lines;
}

std::string protocolOf(const KnxNetIpPacket& packet)
{
    return packet.getPropertyCollection().getProperty(tarvo::connector::Packet::Protocol, std::string()).toString();
}

/// Receives until `count` packets arrived or the passes run out; returns whether any pass saw octets.
bool receiveUntil(KnxNetIpSocketLayer& layer, Packets& packets, std::size_t count, int passes = 20)
{
    bool any = false;
    // The count is the vector's total, not the number of new packets: a caller that already holds
    // 2 and waits for one more passes 3. The receive() call stands left of the ||, so it runs on
    // every pass; the other way round, reading would stop once any was true.
    for (int i = 0; i < passes && packets.size() < count; ++i)
        any = layer.receive(packets) || any;
    // True does not mean that a packet arrived: the first octets of a TCP frame count too.
    return any;
}

class UdpSocketLayerTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which is read back as the layer's target. The
    // layer's own port is asked for after open(), and client is the address the tests send to.
    UdpSocketLayerTest() : server(Poco::Net::SocketAddress(kHost, 0), false)
    {
        layer = std::make_unique<UdpSocketLayer>(connector, kHost, kHost, server.address().port());
        layer->open();
        client = Poco::Net::SocketAddress(kHost, layer->getOurPortNumber());
    }

    // Members are destroyed in reverse order, so the layer goes before the connector it was
    // constructed with.
    TunnelingConnector connector;
    Poco::Net::DatagramSocket server;
    std::unique_ptr<UdpSocketLayer> layer;
    Poco::Net::SocketAddress client;
};

class TcpSocketLayerTest : public ::testing::Test
{
protected:
    // One thread can do both ends: the listening socket's queue lets the layer's connect complete
    // before acceptConnection() takes the connection.
    TcpSocketLayerTest() : listener(Poco::Net::SocketAddress(kHost, 0))
    {
        layer = std::make_unique<TcpSocketLayer>(connector, kHost, kHost, listener.address().port());
        layer->open();
        server = listener.acceptConnection();
    }

    // The tests that compare rx lines count one line per read, so they depend on the octets of one
    // write reaching the layer together.
    void write(const Bytes& octets) { server.sendBytes(octets.data(), static_cast<int>(octets.size())); }

    TunnelingConnector connector;
    Poco::Net::ServerSocket listener;
    std::unique_ptr<TcpSocketLayer> layer;
    Poco::Net::StreamSocket server;
};

} // namespace

TEST_F(UdpSocketLayerTest, NothingWithinThePollReturnsFalse)
{
    Packets packets;
    EXPECT_FALSE(layer->receive(packets));
    EXPECT_TRUE(packets.empty());
}

// 394 payload octets and the header make 400; the packet holds the first 300, whatever the length
// field says.
TEST_F(UdpSocketLayerTest, LongDatagramIsCutTo300Octets)
{
    const Bytes big = frame(0x10, 0x55, 394);
    server.sendTo(big.data(), static_cast<int>(big.size()), client);
    Packets packets;
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->getBuffer(), Bytes(big.begin(), big.begin() + 300));
    EXPECT_EQ(protocolOf(*packets[0]), "KNXnet/IP");
}

// The stranger shares the server's host and differs only in its port, so the address alone does
// not get a datagram accepted. Three passes without a packet are enough for the negative case.
TEST_F(UdpSocketLayerTest, OnlyTheServerIsHeard)
{
    Poco::Net::DatagramSocket stranger(Poco::Net::SocketAddress(kHost, 0), false);
    const Bytes bytes = frame(0x10, 1);
    stranger.sendTo(bytes.data(), static_cast<int>(bytes.size()), client);
    Packets packets;
    EXPECT_FALSE(receiveUntil(*layer, packets, 1, 3));
    EXPECT_TRUE(packets.empty());

    // Once the server has announced it, its data endpoint is heard too.
    layer->acceptDataEndpoint(kHost, stranger.address().port());
    // The same octets from the same socket are sent again, so the announced endpoint is the only
    // difference.
    stranger.sendTo(bytes.data(), static_cast<int>(bytes.size()), client);
    EXPECT_TRUE(receiveUntil(*layer, packets, 1));
    EXPECT_EQ(packets.size(), 1u);
}

TEST_F(UdpSocketLayerTest, SendsWholeFramesToTheServerWithTheirProtocol)
{
    layer->close();
    layer->setTransportPacketProtocol("Zd VEXOnet/IP");
    layer->open();
    // Reopening may give the layer another port, so the address from the fixture's constructor can
    // no longer be used.
    client = Poco::Net::SocketAddress(kHost, layer->getOurPortNumber());
    const Bytes bytes = frame(0x10, 7);
    layer->sendKnxNetIpFrame(bytes);
    std::uint8_t buffer[64];
    Poco::Net::SocketAddress from;
    // Waiting at most one second here keeps the blocking receiveFrom() below from hanging the test
    // when nothing was sent.
    ASSERT_TRUE(server.poll(Poco::Timespan(1, 0), Poco::Net::Socket::SELECT_READ));
    const int n = server.receiveFrom(buffer, sizeof(buffer), from);
    EXPECT_EQ(Bytes(buffer, buffer + n), bytes);
    EXPECT_EQ(from.port(), layer->getOurPortNumber());
    EXPECT_THROW(layer->sendKnxNetIpFrame({}), Poco::RangeException);

    server.sendTo(bytes.data(), static_cast<int>(bytes.size()), client);
    Packets packets;
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(protocolOf(*packets[0]), "Zd VEXOnet/IP");
}

// The 20 ms pause gives the other thread time to enter receive() before close() is called; the
// test then bounds how long close() may take. The check is an EXPECT because a failing ASSERT
// would return before join(), and destroying a joinable thread ends the program.
TEST_F(UdpSocketLayerTest, CloseWaitsForARunningPoll)
{
    std::thread poller([&] {
        Packets packets;
        layer->receive(packets);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    layer->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    poller.join();
}

TEST_F(TcpSocketLayerTest, TwoFramesInOneRead)
{
    Bytes both = frame(0x10, 1);
    const Bytes second = frame(0x10, 2);
    both.insert(both.end(), second.begin(), second.end());
    write(both);
    Packets packets;
    EXPECT_TRUE(receiveUntil(*layer, packets, 2));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]->getBuffer(), frame(0x10, 1));
    EXPECT_EQ(packets[1]->getBuffer(), second);
}

// Four octets are fewer than the 6-octet header, so the frame's length is not known yet: receive()
// reports octets, no packet appears and the four stay pending until the other six complete the
// frame.
TEST_F(TcpSocketLayerTest, FrameSplitOverTwoReads)
{
    const Bytes bytes = frame(0x10, 3);
    write(Bytes(bytes.begin(), bytes.begin() + 4));
    Packets packets;
    EXPECT_TRUE(receiveUntil(*layer, packets, 1, 3)) << "octets arrived";
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(layer->getPendingSize(), 4u);
    write(Bytes(bytes.begin() + 4, bytes.end()));
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->getBuffer(), bytes);
}

TEST_F(TcpSocketLayerTest, NoFrameStartsAreSkipped)
{
    // Stray octets, a header of another version and one whose total length is below the
    // header's own: none starts a frame, the one behind them is delivered.
    Bytes stream{0x01, 0x02, 0x03};
    const Bytes other = frame(0x20, 9);
    stream.insert(stream.end(), other.begin(), other.end());
    const Bytes zero{0x06, 0x10, 0x04, 0x20, 0x00, 0x00};
    stream.insert(stream.end(), zero.begin(), zero.end());
    const Bytes good = frame(0x10, 4);
    stream.insert(stream.end(), good.begin(), good.end());
    write(stream);
    Packets packets;
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->getBuffer(), good);
    // Nothing stays behind: of the 29 octets, the 19 in front were dropped and the last 10 became
    // the packet.
    EXPECT_EQ(layer->getPendingSize(), 0u);
}

TEST_F(TcpSocketLayerTest, AcceptedVersionsDecideFrameStarts)
{
    layer->close();
    layer->setAcceptedProtocolVersions({0x10, 0x20});
    layer->open();
    // Reopening makes a new TCP connection, so the server side has to accept again; the assignment
    // replaces the socket of the first connection.
    server = listener.acceptConnection();
    write(frame(0x20, 5));
    Packets packets;
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->getBuffer(), frame(0x20, 5));
}

// A closed peer surfaces as an exception, which sets it apart from a quiet connection, where
// receive() merely returns false.
TEST_F(TcpSocketLayerTest, EndOfStreamFails)
{
    server.shutdown();
    server.close();
    Packets packets;
    EXPECT_THROW(receiveUntil(*layer, packets, 1), Poco::Net::ConnectionResetException);
}

TEST_F(TcpSocketLayerTest, RxLinesHideTheKeyOfEveryFrameOfARead)
{
    tarvo::test::LogCapture capture({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_DEBUG);
    // The key-bearing frame second in one read.
    write(concat(kAck, kKeyWriteConfirmation));
    Packets packets;
    receiveUntil(*layer, packets, 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1]->getBuffer(), kKeyWriteConfirmation) << "the packet keeps its octets";
    // A read that ends inside the key, and the next one that begins with the rest of it.
    const Bytes head(kKeyWriteConfirmation.begin(), kKeyWriteConfirmation.begin() + 24);
    // The cut at 24 leaves two key octets on each side: 5A C3 end one read and 96 0F begin the
    // next.
    const Bytes rest(kKeyWriteConfirmation.begin() + 24, kKeyWriteConfirmation.end());
    write(concat(kAck, head));
    receiveUntil(*layer, packets, 3);
    ASSERT_EQ(layer->getPendingSize(), head.size());
    write(concat(rest, kAck));
    receiveUntil(*layer, packets, 5);
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[3]->getBuffer(), kKeyWriteConfirmation);

    const std::string frame = hex(Bytes(kKeyWriteConfirmation.begin(), kKeyWriteConfirmation.begin() + 22));
    const std::vector<std::string> lines = rxLines(capture);
    ASSERT_EQ(lines.size(), 3u);
    // Octets 0 to 21 are shown in clear and the four key octets behind them are masked.
    EXPECT_EQ(lines[0], hex(kAck) + " " + frame + " " + kHiddenKey);
    // The cut frame is hidden behind its header until the read that completes it.
    EXPECT_EQ(lines[1], hex(kAck) + " 06 10 04 20 00 1A (18 octets hidden)");
    // The third read begins with the last two key octets, which are masked although no header
    // precedes them in this read.
    EXPECT_EQ(lines[2], "** ** " + hex(kAck));
}

TEST_F(TcpSocketLayerTest, RxLinesFollowTheFramesTheLayerCuts)
{
    tarvo::test::LogCapture capture({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_DEBUG);
    // Stray octets and a frame of a version the layer passes over (junk to it, hidden), then
    // the key-bearing frame, which the layer cuts out of step: hidden whole in the line, and
    // its packet is hidden in every dump.
    Bytes other = kKeyWriteConfirmation;
    // Only the version octet changes, so the skipped frame still carries the key and has to be
    // hidden as well.
    other[1] = 0x20;
    write(concat(concat(Bytes{0x01, 0x02}, other), kKeyWriteConfirmation));
    Packets packets;
    receiveUntil(*layer, packets, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->getBuffer(), kKeyWriteConfirmation);
    EXPECT_TRUE(packets[0]->isHiddenInDumps());
    // That read left nothing pending: the next one is in step.
    write(kKeyWriteConfirmation);
    receiveUntil(*layer, packets, 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_FALSE(packets[1]->isHiddenInDumps());
    const std::vector<std::string> lines = rxLines(capture);
    ASSERT_EQ(lines.size(), 2u);
    // 2 stray octets and two frames of 26 make 54, and none of them is shown.
    EXPECT_EQ(lines[0], "(54 octets hidden)");
    const std::string frame = hex(Bytes(kKeyWriteConfirmation.begin(), kKeyWriteConfirmation.begin() + 22));
    EXPECT_EQ(lines[1], frame + " " + kHiddenKey);
}

// The priority affects the log only: both packets still arrive, but no rx line is written.
TEST_F(TcpSocketLayerTest, NoRxLineBelowDebugPriority)
{
    tarvo::test::LogCapture capture({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_INFORMATION);
    write(concat(kAck, kKeyWriteConfirmation));
    Packets packets;
    receiveUntil(*layer, packets, 2);
    EXPECT_EQ(packets.size(), 2u);
    EXPECT_TRUE(rxLines(capture).empty());
}

TEST_F(UdpSocketLayerTest, RxLineOfADatagramTheConnectorRefusesShowsItsHeaderOnly)
{
    tarvo::test::LogCapture capture({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_DEBUG);
    const Bytes both = concat(kAck, kKeyWriteConfirmation);
    server.sendTo(both.data(), static_cast<int>(both.size()), client);
    Packets packets;
    receiveUntil(*layer, packets, 1);
    // The layer does not split the datagram: both frames arrive as one packet. Of the 10 + 26 = 36
    // octets, the line shows the 6 of the first header and counts the other 30 as hidden.
    ASSERT_EQ(packets.size(), 1u);
    const std::vector<std::string> lines = rxLines(capture);
    ASSERT_EQ(lines.size(), 1u);
    // Two frames in one datagram: the connector refuses it, and the line shows its header only.
    EXPECT_EQ(lines[0], hex(Bytes(kAck.begin(), kAck.begin() + 6)) + " (30 octets hidden)");
}
