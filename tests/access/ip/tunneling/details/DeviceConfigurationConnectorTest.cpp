/*
 * Checks the management channel against the fake server: connect request, property reads and their
 * counters over UDP and TCP, the refusal when no channel is free, and the release of an idle
 * channel with the connect that the next send brings. Changes to the server script or the check
 * period are made before open, the fixture then sends, and the frames the server logged are
 * compared along with the event numbers raised. Events are cleared before a phase is measured; 3,
 * 5, 4 marks a release and 1, 2 a connect.
 */
#include "ManagementFixture.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

using namespace tarvo::test;
using Script = FakeKnxNetIpServer::Script;
using Events = std::vector<unsigned long>;
using std::chrono::milliseconds;

namespace {

constexpr std::uint8_t kManagement = 0x03;

class ManagementOverBoth : public ::testing::TestWithParam<Transport>
{
protected:
    // False turns the idle release off, so no check can end the channel between the two reads.
    ManagementFixture f{false, GetParam()};
};

} // namespace

TEST_P(ManagementOverBoth, PropertyReadOverTheManagementChannel)
{
    f.open();
    const Bytes connect = f.lastReceived(kConnectRequest);
    ASSERT_GE(connect.size(), 2u);
    EXPECT_EQ(Bytes(connect.end() - 2, connect.end()), (Bytes{0x02, kManagement})) << "the management CRI";
    ASSERT_EQ(f.server.channels(kManagement).size(), 1u);
    const std::uint8_t channel = *f.server.channels(kManagement).begin();
    EXPECT_EQ(f.connector->getChannelId(), channel);
    EXPECT_EQ(f.connector->getCrd(), (Bytes{0x02, kManagement}));

    f.readProperty();
    f.readProperty();
    const auto requests = f.server.received(kDeviceConfigurationRequest);
    ASSERT_EQ(requests.size(), 2u);
    // Over TCP the counter stays 0.
    const std::uint8_t second = f.tcp() ? 0 : 1;
    // Behind the six-octet header come the length 4, the channel, the counter and a 0; the
    // property read itself starts at octet 10.
    EXPECT_EQ(Bytes(requests[1].begin() + 6, requests[1].begin() + 10), (Bytes{0x04, channel, second, 0x00}));
    EXPECT_EQ(Bytes(requests[1].begin() + 10, requests[1].end()), ManagementFixture::propRead());
    if (!f.tcp())
    {
        // Each confirmation of the server is acknowledged with its own counter.
        ASSERT_TRUE(f.server.waitForReceived(kDeviceConfigurationAck, 2));
        EXPECT_EQ(f.server.received(kDeviceConfigurationAck)[1], FakeKnxNetIpServer::frame(kDeviceConfigurationAck,
                                                                                       {0x04, channel, 0x01, 0x00}));
    }
    EXPECT_TRUE(f.server.received(kTunnelingRequest).empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, ManagementOverBoth, ::testing::Values(Transport::Udp, Transport::Tcp),
                         transportName);

TEST(DeviceConfigurationConnector, NoFreeChannelMeansManagementAlreadyOpen)
{
    ManagementFixture f(true);
    f.server.configure([](Script& s) { s.maxManagementChannels = 0; });
    try
    {
        f.open();
        FAIL() << "no exception";
    }
    catch (const tarvo::access::DeviceManagementAlreadyOpenException& e)
    {
        // A refused tunnel raises code 4113 too, so the exception's type and name have to tell the
        // two apart.
        EXPECT_EQ(e.code(), 4113);
        EXPECT_EQ(e.name(), std::string("Device management connection already used by other client"));
    }
    EXPECT_FALSE(f.connector->isOpen());
}

TEST(DeviceConfigurationConnector, IdleChannelIsReleasedAndTheNextSendConnectsAgain)
{
    ManagementFixture f(true);
    f.idleCheckEvery(100);
    f.open();
    f.readProperty();
    f.events->clear();
    // Nothing is sent from here on, so one of the next 100 ms checks finds the channel idle; 2000
    // ms leaves ample room.
    ASSERT_TRUE(f.server.waitForReceived(kDisconnectRequest, 1, milliseconds(2000)));
    EXPECT_EQ(f.eventsUntil(4), (Events{3, 5, 4}));
    EXPECT_FALSE(f.connector->isLogicalConnected());
    EXPECT_TRUE(f.connector->isOpen()) << "the connector stays open";
    EXPECT_TRUE(f.server.channels().empty());

    f.events->clear();
    f.readProperty();
    EXPECT_EQ(f.eventsUntil(2), (Events{1, 2}));
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 2u);
}

TEST(DeviceConfigurationConnector, TrafficKeepsTheChannel)
{
    ManagementFixture f(true);
    // A read every 60 ms or so puts about three into each 200 ms check period, and the 1000 ms
    // loop spans about five checks, none of which may release.
    f.idleCheckEvery(200);
    f.open();
    const auto end = std::chrono::steady_clock::now() + milliseconds(1000);
    while (std::chrono::steady_clock::now() < end)
    {
        f.readProperty();
        std::this_thread::sleep_for(milliseconds(60));
    }
    EXPECT_TRUE(f.server.received(kDisconnectRequest).empty());
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 1u);
}

TEST(DeviceConfigurationConnector, WithoutAutoDisconnectTheChannelStays)
{
    ManagementFixture f(false);
    // The 400 ms of silence below cover eight periods of 50 ms, so a release would have shown.
    f.idleCheckEvery(50);
    f.open();
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_TRUE(f.connector->isLogicalConnected());
    EXPECT_TRUE(f.server.received(kDisconnectRequest).empty());
    f.connector->close();
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
}

TEST(DeviceConfigurationConnector, SendDuringTheReleasingTickConnectsAgainAndSucceeds)
{
    // The server leaves the DISCONNECT_REQUESTs unanswered: the idle check's release takes its
    // three attempts; a telegram sent meanwhile waits for it, then connects anew.
    ManagementFixture f(true);
    f.idleCheckEvery(100);
    f.server.configure([](Script& s) {
        s.answerDisconnect = false;
        // The unanswered release leaves the first channel taken on the server, so the second
        // connect needs room for two.
        s.maxManagementChannels = 2;
    });
    f.open();
    f.events->clear();
    ASSERT_TRUE(f.server.waitForReceived(kDisconnectRequest, 1, milliseconds(2000)));
    // The wait above returns at the first of the three requests, so this send falls into the
    // running release.
    f.readProperty();
    EXPECT_EQ(f.eventsUntil(2), (Events{3, 5, 4, 1, 2}));
    // The second connect follows the whole release.
    ASSERT_TRUE(f.server.waitForReceived(kDeviceConfigurationAck, 1));
    std::vector<std::uint16_t> received;
    // Connection state requests come at their own pace and are left out, or the exact order below
    // could not be compared.
    for (const auto& frame : f.server.frames())
        if (frame.direction == FakeKnxNetIpServer::Direction::Received && frame.serviceType() != kConnectionStateRequest)
            received.push_back(frame.serviceType());
    EXPECT_EQ(received, (std::vector<std::uint16_t>{kConnectRequest, kDisconnectRequest, kDisconnectRequest,
                                                    kDisconnectRequest, kConnectRequest, kDeviceConfigurationRequest,
                                                    kDeviceConfigurationAck}));
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 2u);
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 3u);
}
