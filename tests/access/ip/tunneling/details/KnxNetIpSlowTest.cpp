// Tests that wait for the real protocol times: 3000 ms per acknowledgement, 6000 ms per
// connection state, the 2500 ms keep-alive tick. Their suite carries "Slow" (ctest label slow).

#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tarvo::test;
using Events = std::vector<unsigned long>;
using Script = FakeKnxNetIpServer::Script;
using std::chrono::milliseconds;

namespace {

/// A fixture with the protocol's own times.
class KnxNetIpSlow : public ::testing::Test
{
protected:
    KnxNetIpSlow() { f.connector->setTimeouts(tarvo::access::KnxNetIpConnector::Timeouts()); }

    /// The times at which the server received frames of the service type.
    std::vector<FakeKnxNetIpServer::Clock::time_point> received(std::uint16_t serviceType) const
    {
        std::vector<FakeKnxNetIpServer::Clock::time_point> times;
        for (const auto& frame : f.server.frames())
            if (frame.direction == FakeKnxNetIpServer::Direction::Received && frame.serviceType() == serviceType)
                times.push_back(frame.time);
        return times;
    }

    static long gap(FakeKnxNetIpServer::Clock::time_point a, FakeKnxNetIpServer::Clock::time_point b)
    {
        return static_cast<long>(std::chrono::duration_cast<milliseconds>(b - a).count());
    }

    TunnelFixture f{Transport::Udp};
};

} // namespace

TEST_F(KnxNetIpSlow, LostAckRepeatsSameCounter)
{
    f.open();
    f.server.configure([](Script& s) { s.acks = {FakeKnxNetIpServer::Ack::lost()}; });
    f.send(groupWrite(1));
    const auto requests = f.server.received(kTunnelingRequest);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]) << "the same frame, the same counter";
    const auto times = received(kTunnelingRequest);
    EXPECT_GE(gap(times[0], times[1]), 2900);
    f.send(groupWrite(2));
    EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(8), 1);
}

TEST_F(KnxNetIpSlow, UnackedTelegramEndsConnection)
{
    f.open();
    const auto lost = FakeKnxNetIpServer::Ack::lost();
    f.server.configure([&](Script& s) { s.acks = {lost, lost, lost}; });
    f.events->clear();
    try
    {
        f.send(groupWrite(1));
        FAIL() << "no exception";
    }
    catch (const tarvo::access::NoResponseLocalDeviceException& e)
    {
        EXPECT_EQ(e.code(), 4105);
    }
    const auto times = received(kTunnelingRequest);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(gap(times[0], times[1]), 2900);
    EXPECT_GE(gap(times[1], times[2]), 2900);
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    // A keep-alive that waited for the 9 s of the send may report the bus state in between.
    Events events = f.eventsUntil(4);
    events.erase(std::remove(events.begin(), events.end(), 6ul), events.end());
    EXPECT_EQ(events, (Events{3, 5, 4}));

    f.events->clear();
    f.send(groupWrite(2));
    EXPECT_EQ(f.eventsUntil(2), (Events{1, 2}));
    EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(8), 0) << "a new connection counts from 0";
}

TEST_F(KnxNetIpSlow, HeartbeatLost)
{
    f.server.configure([](Script& s) { s.answerConnectionState = false; });
    f.open();
    f.events->clear();
    ASSERT_TRUE(f.events->waitFor(4, milliseconds(25000)));
    EXPECT_EQ(f.eventsUntil(4), (Events{3, 5, 4}));
    const auto times = received(kConnectionStateRequest);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(gap(times[0], times[1]), 5900);
    EXPECT_GE(gap(times[1], times[2]), 5900);
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 1u);
    EXPECT_FALSE(f.connector->isLogicalConnected());
}

TEST_F(KnxNetIpSlow, HeartbeatFollowsTheCoreVersionAndIdleness)
{
    // Core version 2 over UDP: the first connection state at the first tick; after it one goes
    // out only on a tick that finds nothing received for 2.5 s, so none while frames keep
    // arriving and one within two ticks of silence. (On an idle machine that makes one about
    // every 5 s; a tick that runs late may already find 2.5 s of silence, so the test holds to
    // the rule, not to the 5 s.) Over TCP only the 60 s rule applies. Core version 1: one at once.
    TunnelFixture tcp(Transport::Tcp);
    tcp.connector->setTimeouts(tarvo::access::KnxNetIpConnector::Timeouts());
    TunnelFixture early(Transport::Udp);
    early.connector->setTimeouts(tarvo::access::KnxNetIpConnector::Timeouts());
    early.connector->setCoreVersion(1);

    const auto start = FakeKnxNetIpServer::Clock::now();
    f.open();
    tcp.open();
    early.open();
    // "At once" is within the open's own round trip, not before the server has logged it.
    EXPECT_TRUE(early.server.waitForReceived(kConnectionStateRequest, 1, milliseconds(1000))) << "at once";
    EXPECT_EQ(early.server.received(kConnectionStateRequest).size(), 1u);
    ASSERT_TRUE(f.server.waitForReceived(kConnectionStateRequest, 1, milliseconds(5000)));
    EXPECT_GE(gap(start, received(kConnectionStateRequest).at(0)), 2400);

    // A frame every 500 ms for 6 s: more than two ticks, none of them idle.
    auto lastSent = FakeKnxNetIpServer::Clock::now();
    for (std::uint8_t tag = 1; tag <= 12; ++tag)
    {
        f.server.sendTunnelingRequest(indication(tag));
        lastSent = FakeKnxNetIpServer::Clock::now();
        std::this_thread::sleep_for(milliseconds(500));
    }
    EXPECT_EQ(f.server.received(kConnectionStateRequest).size(), 1u) << "none while frames arrive";

    ASSERT_TRUE(f.server.waitForReceived(kConnectionStateRequest, 2, milliseconds(9000)));
    const auto next = received(kConnectionStateRequest).at(1);
    EXPECT_GE(gap(lastSent, next), 2400) << "only after 2.5 s without a frame";
    EXPECT_LT(gap(lastSent, next), 7600) << "by the second tick of silence";
    EXPECT_EQ(tcp.server.received(kConnectionStateRequest).size(), 1u) << "only the first one over TCP";
}

namespace {

/// A server that goes silent while the tunnel is idle, and a send: the exchange that runs first
/// on the dead channel (the send's three data attempts, or a keep-alive's three connection
/// states) fails, and the other one, waiting for the control semaphore, must not run its own
/// attempts on the channel before the one disconnection.
struct VanishedServerCase
{
    const char* name;
    /// The send starts once a keep-alive exchange on the silent server runs; otherwise at once.
    bool sendDuringKeepAlive;
    /// The frames of the exchange that runs, and those of the one that waits.
    std::uint16_t running;
    std::uint16_t waiting;
    /// The send's return, from the start of the running exchange.
    long atLeast;
    long below;
};

const VanishedServerCase kVanishedServerCases[] = {
    // Three data attempts (3 x 3 s), then the send's own disconnection (3 x 3 s).
    {"SendFirst", false, kTunnelingRequest, kConnectionStateRequest, 3 * 3000 + 3 * 3000 - 300,
     3 * 3000 + 3 * 3000 + 2000},
    // Three connection states (3 x 6 s); the keep-alive's disconnection (3 x 3 s) may run
    // before the send takes the semaphore and finds the channel ended.
    {"KeepAliveFirst", true, kConnectionStateRequest, kTunnelingRequest, 3 * 6000 - 300,
     3 * 6000 + 3 * 3000 + 2000},
};

class KnxNetIpSlowVanishedServer : public KnxNetIpSlow, public ::testing::WithParamInterface<VanishedServerCase>
{
};

} // namespace

TEST_P(KnxNetIpSlowVanishedServer, EndsTheSendAfterTheFailedExchangeAndTheDisconnection)
{
    const VanishedServerCase& c = GetParam();
    // The idle connection runs a keep-alive every other tick. The first one is answered.
    f.open();
    ASSERT_TRUE(f.server.waitForReceived(kConnectionStateRequest, 1, milliseconds(5000)));
    const auto lost = FakeKnxNetIpServer::Ack::lost();
    f.server.configure([&](Script& s) {
        s.acks = {lost, lost, lost};
        s.answerConnectionState = false;
        s.answerDisconnect = false;
    });
    f.events->clear();
    auto start = FakeKnxNetIpServer::Clock::now();
    if (c.sendDuringKeepAlive)
    {
        ASSERT_TRUE(f.server.waitForReceived(kConnectionStateRequest, 2, milliseconds(8000)));
        start = received(kConnectionStateRequest).back();
    }
    EXPECT_THROW(f.send(groupWrite(1)), tarvo::access::NoResponseLocalDeviceException);
    const long took = gap(start, FakeKnxNetIpServer::Clock::now());
    EXPECT_GE(took, c.atLeast) << "the running exchange's attempts";
    EXPECT_LT(took, c.below) << "and nothing more";

    // The disconnection's end, then one tick more: the ended channel runs no exchange either.
    EXPECT_TRUE(f.events->waitFor(4, milliseconds(12000)));
    std::this_thread::sleep_for(milliseconds(3000));
    std::vector<FakeKnxNetIpServer::Clock::time_point> runs;
    for (const auto& at : received(c.running))
        if (at >= start)
            runs.push_back(at);
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& at : received(c.waiting))
        EXPECT_LT(at, runs.front()) << "a waiting exchange's frame " << gap(runs.front(), at) << " ms into the failing one";
    EXPECT_EQ(f.server.received(kDisconnectRequest).size(), 3u) << "one disconnection";
    // The answered keep-alive may report the bus state after the clear.
    Events events = f.eventsUntil(4);
    events.erase(std::remove(events.begin(), events.end(), 6ul), events.end());
    EXPECT_EQ(events, (Events{3, 5, 4})) << "one end";
    EXPECT_FALSE(f.connector->isLogicalConnected());
}

INSTANTIATE_TEST_SUITE_P(Cases, KnxNetIpSlowVanishedServer, ::testing::ValuesIn(kVanishedServerCases),
                         [](const ::testing::TestParamInfo<VanishedServerCase>& info) { return info.param.name; });
