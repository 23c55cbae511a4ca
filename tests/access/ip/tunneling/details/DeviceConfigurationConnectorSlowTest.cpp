// The device-management channel's idle release with the protocol's own 5000 ms check.

#include "ManagementFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo::test;
using Events = std::vector<unsigned long>;
using std::chrono::milliseconds;

namespace {

// Each match overwrites the one before, so the latest frame in the log counts; a service type that
// was never received yields the clock's epoch.
FakeKnxNetIpServer::Clock::time_point lastReceived(const FakeKnxNetIpServer& server, std::uint16_t serviceType)
{
    FakeKnxNetIpServer::Clock::time_point last{};
    for (const auto& frame : server.frames())
        if (frame.direction == FakeKnxNetIpServer::Direction::Received && frame.serviceType() == serviceType)
            last = frame.time;
    return last;
}

long gap(FakeKnxNetIpServer::Clock::time_point a, FakeKnxNetIpServer::Clock::time_point b)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(b - a).count());
}

} // namespace

TEST(DeviceConfigurationConnectorSlow, SendsEveryFourSecondsKeepTheChannelSilenceReleasesItTheNextSendReconnects)
{
    ManagementFixture f(true);
    f.connector->setTimeouts(tarvo::access::KnxNetIpConnector::Timeouts());
    f.open();
    for (int i = 0; i < 3; ++i)
    {
        // The pause stands before the second and third read only: the reads span about 8 s, longer
        // than one 5000 ms check, and no silence is added behind the last.
        if (i > 0)
            std::this_thread::sleep_for(milliseconds(4000));
        f.readProperty();
    }
    EXPECT_TRUE(f.server.received(kDisconnectRequest).empty()) << "a send every 4 s keeps the channel";
    const auto lastSend = lastReceived(f.server, kDeviceConfigurationRequest);

    f.events->clear();
    ASSERT_TRUE(f.server.waitForReceived(kDisconnectRequest, 1, milliseconds(12000)));
    const long released = gap(lastSend, lastReceived(f.server, kDisconnectRequest));
    // A check every 5000 ms can find the channel idle at its first or second tick after the last
    // send, hence one period less 100 ms up to two periods plus 500 ms.
    EXPECT_GE(released, 4900);
    EXPECT_LE(released, 10500);
    Events events = f.eventsUntil(4);
    // The keep-alive reports the bus state on its own ticks.
    events.erase(std::remove(events.begin(), events.end(), 6ul), events.end());
    EXPECT_EQ(events, (Events{3, 5, 4}));
    EXPECT_TRUE(f.connector->isOpen());

    // Counted from the last send, not from now, so the next one comes 11 s after it however long
    // the release took, beyond the 10500 ms allowed above.
    std::this_thread::sleep_until(lastSend + milliseconds(11000));
    f.events->clear();
    f.readProperty();
    events = f.eventsUntil(2);
    events.erase(std::remove(events.begin(), events.end(), 6ul), events.end());
    EXPECT_EQ(events, (Events{1, 2}));
    EXPECT_EQ(f.server.received(kConnectRequest).size(), 2u);
}
