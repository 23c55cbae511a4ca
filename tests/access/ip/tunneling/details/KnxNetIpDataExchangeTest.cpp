#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"
#include "support/LogCapture.h"
#include "support/SimulatedBus.h"
#include "utility/WaitCancellation.h"

#include <Poco/Message.h>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace tarvo::test;
using tarvo::access::KnxNetIpConnector;
using Request = FakeKnxNetIpServer::Request;

namespace {

std::uint8_t sequenceOf(const Bytes& frame)
{
    return frame.at(8);
}

} // namespace

TEST_P(TunnelOverBoth, AnswersReachTheCallerWhileTheReceivePollRuns)
{
    // A receive poll of a minute, against answer times of a few hundred milliseconds: the
    // connect, a feature read (and over UDP the send's TUNNELLING_ACK) only succeed when an
    // arrived answer ends the poll, and the close only returns in time when stopping the
    // receive worker ends its poll.
    const auto poll = std::chrono::seconds(60);
    KnxNetIpConnector::Timeouts timeouts = fastTimeouts();
    timeouts.receivePoll = std::chrono::duration_cast<std::chrono::milliseconds>(poll).count();
    f.connector->setTimeouts(timeouts);
    f.server.configure([](FakeKnxNetIpServer::Script& s) {
        s.features[7].value = {0x00, 0xF8};
    });
    const auto start = std::chrono::steady_clock::now();
    f.open();
    EXPECT_EQ(f.connector->getFeature(tarvo::knx::InterfaceFeatures{7}), (Bytes{0x00, 0xF8}));
    f.send(groupWrite(1));
    f.connector->close();
    EXPECT_FALSE(f.connector->isOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, poll / 4);
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    EXPECT_EQ(f.server.received(kTunnelingRequest).size(), 1u);
}

TEST_P(TunnelOverBoth, SendsTelegramsAsTunnellingRequests)
{
    f.open();
    ASSERT_TRUE(f.connector->isLogicalConnected());
    EXPECT_EQ(f.connector->getChannelId(), 1);
    f.send(groupWrite(1));
    f.send(groupWrite(2));
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingRequest, 2));
    const auto requests = f.server.received(kTunnelingRequest);
    EXPECT_EQ(Bytes(requests[0].begin() + 10, requests[0].end()), groupWrite(1));
    EXPECT_EQ(requests[0][7], 1) << "channel id";
    EXPECT_EQ(sequenceOf(requests[0]), 0);
    // Over UDP each acknowledged request advances the counter; TCP carries no counting.
    EXPECT_EQ(sequenceOf(requests[1]), f.tcp() ? 0 : 1);
    EXPECT_EQ(f.connector->getSendSequenceCounter(), f.tcp() ? 0 : 2);
}

TEST_P(TunnelOverBoth, ServerTelegramsAreDelivered)
{
    f.open();
    f.server.sendTunnelingRequest(indication(5), Request().over(f.transport));
    const auto got = f.delivered(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], indication(5));
    if (!f.tcp())
    {
        ASSERT_TRUE(f.server.waitForReceived(kTunnelingAck, 1));
        EXPECT_EQ(f.lastReceived(kTunnelingAck), FakeKnxNetIpServer::frame(kTunnelingAck, {0x04, 0x01, 0x00, 0x00}));
    }
    else
    {
        EXPECT_TRUE(f.server.received(kTunnelingAck).empty()) << "no acknowledgement over TCP";
    }
}

TEST_P(TunnelOverBoth, ConfirmationBeforeOrAfterTheAck)
{
    for (const bool before : {true, false})
    {
        SCOPED_TRACE(before ? "L_Data.con before the ack" : "L_Data.con after the ack");
        TunnelFixture t(GetParam());
        t.server.addModel(std::make_shared<SimulatedConfirmations>());
        t.server.configure([&](FakeKnxNetIpServer::Script& s) { s.confirmBeforeAck = before; });
        t.open();
        t.send(groupWrite(3));
        const auto got = t.delivered(1);
        ASSERT_EQ(got.size(), 1u);
        Bytes con = groupWrite(3);
        con[0] = 0x2E;
        EXPECT_EQ(got[0], con);
        EXPECT_EQ(t.connector->getSendSequenceCounter(), t.tcp() ? 0 : 1);
        EXPECT_TRUE(t.connector->isLogicalConnected());
    }
}

TEST_P(TunnelOverBoth, ForeignChannelIsNeitherAckedNorDelivered)
{
    f.open();
    f.server.sendTunnelingRequest(indication(1), Request().channel(9).over(f.transport));
    EXPECT_TRUE(f.nothingDelivered());
    EXPECT_TRUE(f.server.received(kTunnelingAck).empty());
}

TEST_P(TunnelOverBoth, CutOrPaddedDatagramDeliversNothing)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.open();
    const Request cut = Request().cutBy(1).over(f.transport);
    const Request padded = Request().paddedBy(2).over(f.transport);
    if (!f.tcp())
    {
        // Padding is only visible to a datagram receiver; on a stream it is the next frame's prefix.
        f.server.sendTunnelingRequest(indication(1), padded);
        // 400 octets: the socket keeps 300 and the header says more.
        Bytes big = indication(2);
        big.resize(390, 0x00);
        f.server.sendTunnelingRequest(big);
        f.server.sendTunnelingRequest(indication(3), cut);
        EXPECT_TRUE(f.nothingDelivered());
        EXPECT_TRUE(f.server.received(kTunnelingAck).empty());
        EXPECT_GE(log.count("Invalid KNXnet/IP header"), 3u);
    }
    else
    {
        // A cut frame on a stream waits for the rest: the next frame completes it wrongly,
        // and the one behind it still arrives.
        f.server.sendTunnelingRequest(indication(3), cut);
        EXPECT_TRUE(f.nothingDelivered());
    }
    EXPECT_EQ(f.connector->getReceiveSequenceCounter(), 0);
}

// Every TEST_P of the suite in this program, over both transports.
INSTANTIATE_TEST_SUITE_P(Transports, TunnelOverBoth, ::testing::Values(Transport::Udp, Transport::Tcp), transportName);

// Over TCP only

class TcpTunnel : public ::testing::Test
{
protected:
    /// The next telegram the connector hands up (its receive queue shows the raw frames too).
    std::shared_ptr<tarvo::access::KnxPacket> nextTelegram()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
        {
            try
            {
                if (auto telegram = tarvo::access::KnxPacket::convert(f.connector->waitReceive(20)))
                    return telegram;
            }
            catch (const Poco::TimeoutException&)
            {
            }
        }
        return nullptr;
    }

    TunnelFixture f{Transport::Tcp};
};

// A tunnelling request that the stream reader cuts behind junk is delivered, its telegram hidden
// in every dump; the warning about one of a foreign channel hides the channel id. The frame of
// a read that ends with it puts the reader in step again.
TEST_F(TcpTunnel, ATelegramCutOutOfStepIsDeliveredHiddenInDumps)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.open();
    const std::uint8_t own = f.connector->getChannelId();
    const Bytes junk{0x01, 0x02, 0x03};
    const auto request = [](std::uint8_t channel, std::uint8_t tag) {
        Bytes body{0x04, channel, 0x00, 0x00};
        const Bytes cemi = indication(tag);
        body.insert(body.end(), cemi.begin(), cemi.end());
        return FakeKnxNetIpServer::frame(kTunnelingRequest, body);
    };
    const auto behindJunk = [&](const Bytes& frame) {
        Bytes stream = junk;
        stream.insert(stream.end(), frame.begin(), frame.end());
        return stream;
    };
    struct Case
    {
        const char* name;
        Bytes stream;
        std::uint8_t tag;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"behind junk", behindJunk(request(own, 1)), 1, true},
        {"in the read behind", request(own, 2), 2, false},
        {"behind junk again", behindJunk(request(own, 3)), 3, true},
    };
    for (const Case& c : cases)
    {
        // Each one only once the one before has arrived, in a read of its own.
        f.server.sendStream(c.stream);
        const auto telegram = nextTelegram();
        ASSERT_TRUE(telegram) << c.name;
        EXPECT_EQ(telegram->getBuffer(), indication(c.tag)) << c.name;
        EXPECT_EQ(telegram->isHiddenInDumps(), c.hidden) << c.name;
    }
    const std::string foreign = fmt::format("Received data request with invalid channel id (expected: {}, get: ", own);
    f.server.sendStream(behindJunk(request(9, 4)));
    ASSERT_TRUE(eventually([&] { return log.count(foreign + "(1 octet hidden))") == 1; }));
    f.server.sendStream(request(9, 5));
    ASSERT_TRUE(eventually([&] { return log.count(foreign + "9)") == 1; }));
    EXPECT_TRUE(f.nothingDelivered());
}

// Over UDP only

class UdpTunnel : public ::testing::Test
{
protected:
    TunnelFixture f{Transport::Udp};
};

/// Expected counter x received counter: acknowledged, delivered, expected afterwards.
struct SequenceCase
{
    std::uint8_t expected;
    std::uint8_t received;
    bool acknowledged;
    bool delivered;
    std::uint8_t next;
};

TEST_F(UdpTunnel, ReceiveSequenceTable)
{
    const SequenceCase cases[] = {
        {0, 0, true, true, 1},     // in sequence
        {0, 255, true, false, 0},  // repetition of the one before (wrapping back)
        {0, 2, false, false, 0},   // out of sequence
        {5, 4, true, false, 5},    // repetition
        {5, 6, false, false, 5},   // one ahead
        {255, 255, true, true, 0}, // in sequence, wrapping forward
    };
    for (const SequenceCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "expected " << int(c.expected) << ", received " << int(c.received));
        TunnelFixture t(Transport::Udp);
        t.open();
        // As a server does, each request waits for its acknowledgement before the next goes, and the
        // test takes each delivery as it comes: a burst of hundreds of datagrams could overrun the
        // socket's receive buffer, and the connector's queue (which also holds every raw frame) keeps
        // at most 255 packets.
        for (unsigned int i = 0; i < c.expected; ++i)
        {
            t.server.sendTunnelingRequest(indication(0), Request().counter(static_cast<std::uint8_t>(i)));
            ASSERT_TRUE(t.server.waitForReceived(kTunnelingAck, i + 1));
            ASSERT_EQ(t.delivered(1).size(), 1u) << i;
        }
        ASSERT_TRUE(eventually([&] { return t.connector->getReceiveSequenceCounter() == c.expected; }));
        ASSERT_TRUE(t.server.waitForReceived(kTunnelingAck, c.expected));
        t.server.clearLog();

        t.server.sendTunnelingRequest(indication(9), Request().counter(c.received));
        EXPECT_EQ(t.delivered(1, std::chrono::milliseconds(c.delivered ? 1000 : 150)).size(), c.delivered ? 1u : 0u);
        if (c.acknowledged)
        {
            ASSERT_TRUE(t.server.waitForReceived(kTunnelingAck, 1));
            EXPECT_EQ(sequenceOf(t.lastReceived(kTunnelingAck)), c.received);
        }
        else
        {
            EXPECT_TRUE(t.server.received(kTunnelingAck).empty());
        }
        // The acknowledgement leaves before the counter moves on: the counter is awaited.
        EXPECT_TRUE(eventually([&] { return t.connector->getReceiveSequenceCounter() == c.next; }))
            << "counter " << int(t.connector->getReceiveSequenceCounter()) << ", expected " << int(c.next);
    }
}

TEST_F(UdpTunnel, RepeatedRequestIsAckedAgainAndNotDelivered)
{
    LogCapture log({"tarvo.access.KnxNetIpConnector"});
    f.open();
    f.server.sendTunnelingRequest(indication(1), Request().counter(0));
    f.server.sendTunnelingRequest(indication(1), Request().counter(0));
    EXPECT_EQ(f.delivered(2, std::chrono::milliseconds(300)).size(), 1u);
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingAck, 2));
    EXPECT_EQ(log.count("Repeat data ack. (0)"), 1u);
}

TEST_F(UdpTunnel, SpoofedSenderIsDropped)
{
    f.open();
    f.server.sendTunnelingRequest(indication(1), Request().spoofed());
    EXPECT_TRUE(f.nothingDelivered());
    EXPECT_TRUE(f.server.received(kTunnelingAck).empty());
}

TEST_F(UdpTunnel, AServerAnsweringFromItsSecondAddressIsHeardThereAndNoStranger)
{
    LogCapture log({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_DEBUG);
    f.server.addModel(std::make_shared<SimulatedConfirmations>());
    f.server.configure([](FakeKnxNetIpServer::Script& s) {
        s.answerFromSecondHost = true;
        s.routeBackDataEndpoint = true;
    });
    f.open();
    ASSERT_TRUE(f.connector->isLogicalConnected()) << "the connect response came from the second address";

    // The acknowledgement and the confirmation come from there too.
    f.send(groupWrite(1));
    ASSERT_EQ(f.delivered(1).size(), 1u);
    EXPECT_EQ(f.connector->getSendSequenceCounter(), 1);
    f.server.sendTunnelingRequest(indication(2));
    EXPECT_EQ(f.delivered(1), std::vector<Bytes>{indication(2)});
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingAck, 2)) << "the confirmation and the indication acknowledged";

    f.server.clearLog();
    f.server.sendTunnelingRequest(indication(3), Request().stranger());
    EXPECT_TRUE(f.nothingDelivered());
    EXPECT_TRUE(f.server.received(kTunnelingAck).empty());
    EXPECT_EQ(log.count(std::string("Dropped a datagram from ") + FakeKnxNetIpServer::ThirdHost), 1u);
    EXPECT_TRUE(f.connector->isLogicalConnected());
}

TEST_F(UdpTunnel, AnnouncedDataEndpointIsAccepted)
{
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.separateDataEndpoint = true; });
    f.open();
    f.server.sendTunnelingRequest(indication(4));
    EXPECT_EQ(f.delivered(1).size(), 1u);
}

TEST_F(UdpTunnel, StaleAckIgnored)
{
    f.open();
    f.send(groupWrite(1));
    // The ack of the second request names the first one's counter: it does not end the wait,
    // the request goes out once more with the same counter.
    FakeKnxNetIpServer::Ack stale;
    stale.sequenceCounter = 0;
    FakeKnxNetIpServer::Ack foreign;
    foreign.channelId = 7;
    f.server.configure([&](FakeKnxNetIpServer::Script& s) { s.acks = {stale, foreign}; });
    f.send(groupWrite(2));
    const auto requests = f.server.received(kTunnelingRequest);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(sequenceOf(requests[1]), 1);
    EXPECT_EQ(sequenceOf(requests[2]), 1);
    EXPECT_EQ(sequenceOf(requests[3]), 1);
    EXPECT_EQ(f.connector->getSendSequenceCounter(), 2);
}

TEST_F(UdpTunnel, AckWithErrorStatusEndsTheConnection)
{
    f.open();
    FakeKnxNetIpServer::Ack refused;
    refused.status = 0x29;
    f.server.configure([&](FakeKnxNetIpServer::Script& s) { s.acks = {refused}; });
    EXPECT_THROW(f.send(groupWrite(1)), tarvo::access::TunnelingLayerException);
    EXPECT_FALSE(f.connector->isLogicalConnected());
    EXPECT_EQ(f.connector->getSendSequenceCounter(), 0) << "a refused frame does not count";
    EXPECT_TRUE(f.server.channels().empty());
}

TEST_F(UdpTunnel, UnackedTelegramFailsFastWithShortTimeouts)
{
    f.open();
    const auto lost = FakeKnxNetIpServer::Ack::lost();
    f.server.configure([&](FakeKnxNetIpServer::Script& s) { s.acks = {lost, lost, lost}; });
    try
    {
        f.send(groupWrite(1));
        FAIL() << "no exception";
    }
    catch (const tarvo::access::NoResponseLocalDeviceException& e)
    {
        EXPECT_EQ(e.code(), 4105);
    }
    EXPECT_EQ(f.eventsUntil(4), (std::vector<unsigned long>{1, 2, 3, 5, 4}));
    EXPECT_TRUE(f.server.channels().empty()) << "the channel was given back";
    // The next send connects again and starts at counter 0.
    f.events->clear();
    f.send(groupWrite(2));
    EXPECT_TRUE(f.events->waitFor(2));
    EXPECT_EQ(f.events->events(), (std::vector<unsigned long>{1, 2}));
    EXPECT_EQ(sequenceOf(f.lastReceived(kTunnelingRequest)), 0);
    EXPECT_EQ(f.connector->getChannelId(), 2);
}

TEST_F(UdpTunnel, FrameTracesHideKeys)
{
    LogCapture log({"tarvo.access.KnxNetIpSocketLayer"}, Poco::Message::PRIO_DEBUG);
    f.open();
    // A key write (A_Key_Write, level 1) to 1.1.5.
    const Bytes keyWrite{0x11, 0x00, 0xB0, 0x60, 0x11, 0xFA, 0x11, 0x05, 0x06, 0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78};
    f.send(keyWrite);
    f.server.sendTunnelingRequest(Bytes{0x29, 0x00, 0xB0, 0x60, 0x11, 0x05, 0x11, 0xFA, 0x06, 0x43, 0xD3, 0x01, 0x12,
                                        0x34, 0x56, 0x78});
    ASSERT_EQ(f.delivered(1).size(), 1u);
    std::size_t traces = 0;
    for (const std::string& text : log.texts())
    {
        EXPECT_EQ(text.find("12 34 56 78"), std::string::npos) << text;
        traces += text.find("43 D3 01 ** ** ** **") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(traces, 2u) << "one sent and one received trace of the key";
}

TEST_F(UdpTunnel, ACancelledWorkerGivesTheAcknowledgementWaitUpWithoutRepeatingTheRequest)
{
    // A worker (a protocol stack's event worker in its pass) whose cancellation comes while the
    // server does not acknowledge: the send ends at once, not after three attempts.
    f.open();
    auto timeouts = fastTimeouts();
    timeouts.dataAck = 5000;
    f.connector->setTimeouts(timeouts);
    const auto lost = FakeKnxNetIpServer::Ack::lost();
    f.server.configure([&](FakeKnxNetIpServer::Script& s) { s.acks = {lost, lost, lost}; });
    tarvo::utility::WaitCancellation cancellation;
    const auto started = std::chrono::steady_clock::now();
    auto worker = std::async(std::launch::async, [&] {
        const tarvo::utility::WaitCancellation::Scope scope(cancellation);
        try
        {
            f.send(groupWrite(1));
        }
        catch (const tarvo::utility::WaitCancelledException&)
        {
            return true;
        }
        return false;
    });
    ASSERT_TRUE(eventually([&] { return f.server.received(kTunnelingRequest).size() == 1; }));
    cancellation.cancel();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(f.server.received(kTunnelingRequest).size(), 1u);
    // The channel's state is not known any more: it is ended, and the next send connects again.
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.acks.clear(); });
    f.send(groupWrite(2));
    EXPECT_EQ(f.server.received(kTunnelingRequest).size(), 2u);
    EXPECT_EQ(sequenceOf(f.lastReceived(kTunnelingRequest)), 0);
}
