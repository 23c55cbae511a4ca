// A UDP tunnel to knxd, in this program's own network namespace, whose server stands still
// (SIGSTOP) after a failed call and goes on later (SIGCONT). While it stands still every call
// connects the tunnel again, and knxd queues those CONNECT_REQUESTs; once it goes on it grants a
// channel to each of them while it has one free (it has four). The tunnel gives back every
// channel that no connect of its own takes, so that the calls after the resume find a channel:
// they reach the bus again, and another client still gets a tunnel. Slow: the calls while knxd
// stands still and after it wait for the tunnel's and the device's time-outs (about a minute in all).

#include "KnxdAccessPorts.h"

#include "support/ErrorCallbackRecorder.h"
#include "support/KnxdNamespace.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace tarvo::test;

namespace knxd_tunnel_reconnect_test {

using Clock = std::chrono::steady_clock;

/// Nobody holds it on knxd's bus (a dummy one): a connection-oriented read of it gets its
/// T_Connect and request onto the bus and no T_ACK back.
constexpr uint16_t AbsentDevice = 0x1177; // 1.1.119
const char* const AbsentDeviceText = "No confirm from device";

struct Outcome
{
    int32_t code;
    std::string text;
};

/// A read of the absent device's serial-number property: its code and the text recorded for it.
Outcome readAbsentDevice(int32_t sp)
{
    uint8_t data[8];
    uint32_t length = sizeof data;
    const int32_t code = tarvo_sp_prop_value_read(sp, AbsentDevice, 0, 11, 1, 1, data, &length);
    return {code, code == TARVO_OK ? std::string() : errorText(code)};
}

std::string describe(const Outcome& outcome)
{
    return std::to_string(outcome.code) + " \"" + outcome.text + "\"";
}

} // namespace knxd_tunnel_reconnect_test

using namespace knxd_tunnel_reconnect_test;

TEST(VanticKnxdTunnelReconnectSlow, AfterKnxdStoodStillTheConnectionOrientedCallsOfEveryServicePortWorkAgain)
{
    KnxdNamespace peer;
    TARVO_REQUIRE_KNXD(peer);
    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
    const AccessPortRelease releasedLast(ap);
    ASSERT_EQ(openTunnelToKnxd(ap, peer), TARVO_OK)
        << errorText(errors.take().at(0)) << "\n" << peer.knxdOutput();
    std::vector<int32_t> servicePorts;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t sp = tarvo_sp_create(ap);
        ASSERT_GT(sp, ap);
        ASSERT_EQ(tarvo_sp_set_co(sp, true), TARVO_OK);
        servicePorts.push_back(sp);
    }

    // The failure before: the device does not answer. Meanwhile the port's device-management
    // channel has been released for idleness, so the tunnel is knxd's one client.
    const Outcome before = readAbsentDevice(servicePorts[0]);
    ASSERT_EQ(before.code, TARVO_ERROR_LIBRARY) << describe(before);
    ASSERT_NE(before.text.find(AbsentDeviceText), std::string::npos) << describe(before);

    // knxd stands still. The first call gives the tunnel's request up and ends its channel;
    // every later one connects again, once or twice, and waits in vain: knxd queues a
    // CONNECT_REQUEST about every 3 s, more than its four channels once half a minute has passed.
    ASSERT_TRUE(peer.pauseKnxd()) << peer.knxdOutput();
    const auto paused = Clock::now();
    std::vector<Outcome> stopped;
    while (stopped.size() < 10 && (stopped.size() < 2 || Clock::now() - paused < std::chrono::seconds(33)))
        stopped.push_back(readAbsentDevice(servicePorts[0]));
    for (const Outcome& outcome : stopped)
        EXPECT_EQ(outcome.code, TARVO_ERROR_LIBRARY) << describe(outcome);
    ASSERT_TRUE(peer.resumeKnxd()) << peer.knxdOutput();

    // Once knxd goes on, the connection-oriented calls of both service ports reach the bus again
    // (the absent device's silence). One after the other: two transport connections to one
    // device at once are not what this is about.
    for (std::size_t i = 0; i < servicePorts.size(); ++i)
    {
        const Outcome after = readAbsentDevice(servicePorts[i]);
        SCOPED_TRACE(testing::Message() << "service port " << i);
        EXPECT_EQ(after.code, TARVO_ERROR_LIBRARY) << describe(after);
        EXPECT_NE(after.text.find(AbsentDeviceText), std::string::npos) << describe(after);
    }
    // And knxd has a channel left for another client: none of the queued connects keeps one.
    const int32_t other = tarvo_ap_create();
    const AccessPortRelease otherReleased(other);
    const int32_t opened = openTunnelToKnxd(other, peer);
    EXPECT_EQ(opened, TARVO_OK) << errorText(opened) << "\n" << peer.knxdOutput();

    for (const int32_t sp : servicePorts)
        EXPECT_EQ(tarvo_sp_release(sp), 1);
    EXPECT_EQ(tarvo_ap_is_open(ap), 1);
}
