#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

using namespace tarvo::test;
using tarvo::access::TunnelingConnector;
using Events = std::vector<unsigned long>;

namespace {

/// The CRI of a CONNECT_REQUEST: behind the header and both HPAIs.
Bytes cri(const Bytes& connectRequest)
{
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
        TunnelFixture t;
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
    EXPECT_EQ(cri(t.lastReceived(kConnectRequest)), (Bytes{0x06, 0x04, 0x02, 0x00, 0x11, 0x05}));
    t.connector->close();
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
    ASSERT_TRUE(f.server.waitForReceived(kConnectRequest, 2));
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    EXPECT_EQ(cri(f.lastReceived(kConnectRequest)).at(2), 0x02);
    EXPECT_TRUE(f.connector->isLogicalConnected());
    EXPECT_TRUE(f.events->events().empty()) << "no events on success";
}

TEST_P(TunnelOverBoth, FailedLayerChangeRestoresTheLayer)
{
    f.open();
    f.server.configure([](FakeKnxNetIpServer::Script& s) { s.connectStatus = 0x29; });
    f.events->clear();
    EXPECT_THROW(f.connector->setLayer(2), tarvo::access::TunnelingLayerException);
    EXPECT_EQ(f.connector->getLayer(), 1u);
    EXPECT_EQ(f.eventsUntil(4), (Events{5, 4}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
}

