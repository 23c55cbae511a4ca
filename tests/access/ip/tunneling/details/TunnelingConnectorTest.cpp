/*
 * Checks what the tunnelling connector puts on the wire and reports back: the layer or address it
 * asks for, the tunnel address it reads from the answer, layer changes on an open tunnel, and the
 * feature services. A test scripts the fake server, drives the connector, then compares the frames
 * the server recorded, the connector's state and its events. Script changes must come before the
 * call they are meant to affect. Tests that take the transport as a parameter branch on tcp()
 * where sequence counters and acknowledgements differ.
 */
#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarvo::test;
using tarvo::access::TunnelingConnector;
using Events = std::vector<unsigned long>;

namespace {

/// The CRI of a CONNECT_REQUEST: behind the header and both HPAIs.
Bytes cri(const Bytes& connectRequest)
{
    // 22 is the 6-byte header plus two HPAIs of 8 bytes, so a 26-byte request leaves a CRI of 4.
    // The request must hold at least 22 bytes.
    return Bytes(connectRequest.begin() + 22, connectRequest.end());
}

} // namespace

TEST(TunnelingConnector, CriPerLayer)
{
    struct Case
    {
        unsigned int layer;
        Bytes cri; // empty: refused before anything is sent
    };
    // The layer travels in the third byte, and not always as its own number: 1 becomes 0x02, 2
    // becomes 0x80, while 4 stays 0x04.
    const Case cases[] = {
        {1, {0x04, 0x04, 0x02, 0x00}},
        {2, {0x04, 0x04, 0x80, 0x00}},
        {4, {0x04, 0x04, 0x04, 0x00}},
        {8, {}},
        {0x20, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer);
        // A fresh server per case keeps the recorded requests apart; otherwise the "nothing sent"
        // check would see the requests of earlier layers.
        TunnelFixture t;
        // Outside the try on purpose: a closed connector accepts even 8 and 0x20 here, and refuses
        // them only when it opens.
        t.connector->setLayer(c.layer);
        if (c.cri.empty())
        {
            try
            {
                t.open();
                FAIL() << "no exception";
            }
            catch (const tarvo::access::UnsupportedLayerException& e)
            {
                EXPECT_EQ(e.code(), 4101);
            }
            EXPECT_TRUE(t.server.received(kConnectRequest).empty()) << "nothing sent";
            continue;
        }
        t.open();
        EXPECT_EQ(cri(t.lastReceived(kConnectRequest)), c.cri);
    }
}

TEST(TunnelingConnector, RequestedTunnelAddressUsesTheExtendedCri)
{
    TunnelFixture t;
    t.connector->setRequestedTunnelIndividualAddress(0x1105);
    t.open();
    // The first byte is the length, grown from 4 to 6 by the address, which follows high byte
    // first: 0x1105 gives 0x11, 0x05.
    EXPECT_EQ(cri(t.lastReceived(kConnectRequest)), (Bytes{0x06, 0x04, 0x02, 0x00, 0x11, 0x05}));
    t.connector->close();
    // Zero means no particular address is requested, which brings back the 4-byte CRI.
    t.connector->setRequestedTunnelIndividualAddress(0);
    t.server.configure([](FakeKnxNetIpServer::Script& s) { s.maxChannels = 2; });
    t.connector->open();
    EXPECT_EQ(cri(t.lastReceived(kConnectRequest)), (Bytes{0x04, 0x04, 0x02, 0x00}));
}

TEST(TunnelingConnector, TunnelAddressComesFromTheCrd)
{
    TunnelingConnector connector;
    try
    {
        connector.getTunnelIndividualAddress();
        FAIL() << "no exception";
    }
    catch (const tarvo::access::AccessPortException& e)
    {
        EXPECT_EQ(e.code(), 4096);
        EXPECT_EQ(e.message(), "The tunnel individual address could not extract from the CRD");
    }
    // The first CRD announces 4 bytes but holds 3; the second is complete but has 0x03 instead of
    // 0x04 as its connection type.
    for (const Bytes& crd : {Bytes{0x04, 0x04, 0x11}, Bytes{0x04, 0x03, 0x11, 0x05}})
    {
        connector.setCrd(crd);
        EXPECT_THROW(connector.getTunnelIndividualAddress(), tarvo::access::AccessPortException);
    }
    connector.setCrd({0x04, 0x04, 0x11, 0x05});
    EXPECT_EQ(connector.getTunnelIndividualAddress(), 0x1105);

    TunnelFixture t;
    t.open();
    EXPECT_EQ(t.connector->getTunnelIndividualAddress(), 0x11FA);
    t.connector->close();
    EXPECT_EQ(t.connector->getTunnelIndividualAddress(), 0x11FA) << "kept after the disconnection";
}

TEST_P(TunnelOverBoth, SetLayerReconnectsOnlyWhenConnected)
{
    // Before the connection is open a layer is only stored, so the last call wins and the single
    // request carries 0x80.
    f.connector->setLayer(1);
    f.connector->setLayer(2);
    EXPECT_EQ(f.connector->getLayer(), 2u);
    f.open();
    EXPECT_EQ(cri(f.lastReceived(kConnectRequest)).at(2), 0x80);

    f.connector->setLayer(2);
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 1u) << "the same layer changes nothing";

    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.maxChannels = 2; });
    f.events->clear();
    f.connector->setLayer(1);
    // The count covers the whole test: the request from open() plus the one for the new layer.
    ASSERT_TRUE(f.server.waitForReceived(kConnectRequest, 2));
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    EXPECT_EQ(cri(f.lastReceived(kConnectRequest)).at(2), 0x02);
    EXPECT_TRUE(f.connector->isLogicalConnected());
    EXPECT_TRUE(f.events->events().empty()) << "no events on success";
}

TEST_P(TunnelOverBoth, FailedLayerChangeRestoresTheLayer)
{
    f.open();
    // Set after open(), so the first connect succeeds and only the reconnect inside setLayer() is
    // refused.
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.connectStatus = 0x29; });
    f.events->clear();
    EXPECT_THROW(f.connector->setLayer(2), tarvo::access::TunnelingLayerException);
    EXPECT_EQ(f.connector->getLayer(), 1u);
    // The old tunnel is already gone when the reconnect fails, so the layer returns to 1 but the
    // connector stays disconnected. Waiting for event 4 makes the list complete before it is
    // compared.
    EXPECT_EQ(f.eventsUntil(4), (Events{5, 4}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
}

TEST_P(TunnelOverBoth, ALayerNoConnectRequestCarriesLeavesTheConnectionStanding)
{
    f.open();
    f.events->clear();
    // 3 is the link layer and the busmonitor together; 0 is none; 8 and 0x20 are no tunnelling layers.
    for (const unsigned int layer : {3u, 0u, 8u, 0x20u})
    {
        SCOPED_TRACE(testing::Message() << "layer " << layer);
        try
        {
            f.connector->setLayer(layer);
            ADD_FAILURE() << "no exception";
        }
        catch (const tarvo::access::UnsupportedLayerException& e)
        {
            EXPECT_EQ(e.code(), 4101);
            // The message is the layer in decimal, so 0x20 is reported as "32".
            EXPECT_EQ(e.message(), std::to_string(layer));
        }
        EXPECT_EQ(f.connector->getLayer(), 1u);
        EXPECT_TRUE(f.connector->isLogicalConnected());
    }
    EXPECT_TRUE(f.server.received(kDisconnectRequest).empty());
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 1u);
    EXPECT_TRUE(f.events->events().empty());
    f.send(groupWrite(1));
    EXPECT_TRUE(f.server.waitForReceived(kTunnelingRequest, 1)) << "the tunnel still carries telegrams";
}

// Tunnelling features

namespace {

using Feature = FakeKnxNetIpServer::Feature;
using tarvo::knx::InterfaceFeatures;

constexpr InterfaceFeatures kMaxApduLength{7};

Feature feature(std::uint8_t returnCode, Bytes value)
{
    Feature f;
    f.returnCode = returnCode;
    f.value = std::move(value);
    return f;
}

} // namespace

TEST_P(TunnelOverBoth, FeatureReadAndWrite)
{
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.features[7] = feature(0x00, {0x00, 0xF8}); });
    f.open();
    EXPECT_EQ(f.connector->getFeature(kMaxApduLength), (Bytes{0x00, 0xF8}));
    const Bytes get = f.lastReceived(kFeatureGet);
    EXPECT_EQ(get, FakeKnxNetIpServer::frame(kFeatureGet, {0x04, 0x01, 0x00, 0x00, 0x07, 0x00}));

    f.connector->setFeature(InterfaceFeatures{8}, {0x01});
    const Bytes set = f.lastReceived(kFeatureSet);
    // The read used counter 0, so over UDP this write carries 1; over TCP the counter byte stays
    // 0.
    EXPECT_EQ(set, FakeKnxNetIpServer::frame(kFeatureSet, {0x04, 0x01, static_cast<std::uint8_t>(f.tcp() ? 0 : 1),
                                                           0x00, 0x08, 0x00, 0x01}));
    // Features and telegrams count on one send counter.
    f.send(groupWrite(1));
    ASSERT_TRUE(f.server.waitForReceived(kTunnelingRequest, 1));
    // Byte 8 is the sequence counter: 6 header bytes, then length and channel. Over UDP it is 2,
    // after the read and the write.
    EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(8), f.tcp() ? 0 : 2);
    if (!f.tcp())
    {
        // Both responses were acknowledged with the server's counters.
        ASSERT_TRUE(f.server.waitForReceived(kTunnelingAck, 2));
        EXPECT_EQ(f.server.received(kTunnelingAck)[1].at(8), 1);
        // The counter holds the next number expected: responses 0 and 1 have arrived, so it is 2.
        EXPECT_EQ(f.connector->getReceiveSequenceCounter(), 2);
    }
}

TEST_P(TunnelOverBoth, FeatureFailures)
{
    f.server.configure([](FakeKnxNetIpServer::Script& s) {
        s.features[1] = feature(0x01, {});
        s.features[5] = feature(0xF4, {});
        s.features[7].answerFeatureId = 4;
        // With no answer the call ends by the fixture's 300 ms feature timeout, expected below as
        // code 4119 rather than 4118.
        s.features[2].answer = false;
    });
    f.open();
    // Matches only part of the message, and ADD_FAILURE does not return, so the remaining calls
    // still run.
    const auto expectCode = [](auto&& call, int code, const std::string& message) {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const tarvo::access::AccessPortException& e)
        {
            EXPECT_EQ(e.code(), code) << e.displayText();
            EXPECT_NE(e.message().find(message), std::string::npos) << e.message();
        }
    };
    expectCode([&] { f.connector->getFeature(InterfaceFeatures{1}); }, 4118, "Read feature failed (");
    expectCode([&] { f.connector->getFeature(kMaxApduLength); }, 4118, "Unexpected Feature Response");
    expectCode([&] { f.connector->getFeature(InterfaceFeatures{2}); }, 4119, "TUNNELLING_FEATURE_RESPONSE");
    // Caught by its own type, since a negative return code must be distinguishable from other port
    // errors.
    try
    {
        f.connector->setFeature(InterfaceFeatures{5}, {0x02});
        ADD_FAILURE() << "no exception";
    }
    catch (const tarvo::access::NegativeResponseException& e)
    {
        EXPECT_NE(e.message().find("Write feature failed ("), std::string::npos) << e.message();
    }
    EXPECT_TRUE(f.connector->isLogicalConnected()) << "a failed feature keeps the connection";
}

TEST(TunnelingConnector, FeatureInfoIsAcknowledgedInSequence)
{
    TunnelFixture t;
    t.open();
    t.server.send(Transport::Udp, FakeKnxNetIpServer::frame(kFeatureInfo, {0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x01}));
    ASSERT_TRUE(t.server.waitForReceived(kTunnelingAck, 1));
    EXPECT_EQ(t.lastReceived(kTunnelingAck), FakeKnxNetIpServer::frame(kTunnelingAck, {0x04, 0x01, 0x00, 0x00}));
    // Polled, because the acknowledgement can reach the server before the counter is seen to
    // advance.
    EXPECT_TRUE(eventually([&] { return t.connector->getReceiveSequenceCounter() == 1; }));

    // On a foreign channel it is ignored.
    t.server.send(Transport::Udp, FakeKnxNetIpServer::frame(kFeatureInfo, {0x04, 0x03, 0x01, 0x00, 0x03, 0x00, 0x01}));
    // Counter 1 would be the right next number, so the foreign channel 3 alone is the reason no
    // second acknowledgement comes.
    EXPECT_FALSE(t.server.waitForReceived(kTunnelingAck, 2, std::chrono::milliseconds(150)));
}
