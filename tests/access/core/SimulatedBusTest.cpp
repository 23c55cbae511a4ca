/*
 * Checks the simulated bus itself: a telegram sent through the port triggers scripted answers,
 * which come back through the port's normal receive queue. Two models are attached to the bus
 * before the port is opened, one for confirmations and one for the remote devices. Each scripted
 * request has a list of answers with optional delay and repeat count, and the test reads them back
 * in order of arrival.
 */
#include "access/core/KnxPacket.h"
#include "support/EventRecorder.h"
#include "support/SimulatedBusPort.h"

#include <gtest/gtest.h>

using namespace tarvo;
using test::SimulatedRemoteDevices;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Collects up to count packets in at most count * 2 waits of 500 ms, so drain(port, 4) ends after
// about 4 s at the latest. It may return fewer, so callers check the size before they index.
std::vector<Bytes> drain(access::KnxPort& port, std::size_t count)
{
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < count * 2 && out.size() < count; ++i)
        if (const auto packet = port.waitReceive(500))
            out.push_back(packet->getBuffer());
    return out;
}

} // namespace

TEST(SimulatedBusTest, ScriptedRemoteAnswersArriveThroughTheReceiveRoute)
{
    test::SimulatedBusPort port;
    auto confirmations = std::make_shared<test::SimulatedConfirmations>();
    auto remote = std::make_shared<SimulatedRemoteDevices>();
    port.bus.addModel(confirmations);
    port.bus.addModel(remote);
    port.waitForConfirm = true;
    port.open();

    // A broadcast individual-address read answered by two devices, one of them twice and late.
    const Bytes readRequest{0x01, 0x00};
    const Bytes response{0x01, 0x40};
    remote->script(SimulatedRemoteDevices::request(0x0000, readRequest),
                   {{SimulatedRemoteDevices::indication(0x1101, 0x0000, response, true)},
                    {SimulatedRemoteDevices::indication(0x1102, 0x0000, response, true), std::chrono::milliseconds(50), 2}});
    // A connectionless property read to 1.1.5 answered by a wrong source first.
    const Bytes propertyRead{0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01};
    // The pattern holds just the first two APDU octets, yet it matches the six-octet propertyRead
    // sent below.
    remote->script(SimulatedRemoteDevices::request(0x1105, {0x03, 0xD5}),
                   {{SimulatedRemoteDevices::indication(0x1199, 0x0001, {0x03, 0xD6, 0x00, 0x0B, 0x10, 0x01, 0xAA})},
                    {SimulatedRemoteDevices::indication(0x1105, 0x0001, {0x03, 0xD6, 0x00, 0x0B, 0x10, 0x01, 0xBB}),
                     std::chrono::milliseconds(20)}});

    // The last octet is the length, one less than the APDU octets appended next: 1 for the two of
    // readRequest, and 5 for the six of propertyRead further down.
    Bytes broadcast{0x11, 0x00, 0xB0, 0xE0, 0x00, 0x01, 0x00, 0x00, 0x01};
    broadcast.insert(broadcast.end(), readRequest.begin(), readRequest.end());
    port.send(std::make_shared<access::KnxPacket>(broadcast));
    // Confirmation, one answer, then the late answer twice.
    const auto received = drain(port, 4);
    ASSERT_EQ(4u, received.size());
    EXPECT_EQ(0x2E, received[0][0]);
    // Octets 4 and 5 hold the source address, here 0x1101; the late answers come from 0x1102.
    EXPECT_EQ(0x11, received[1][4]);
    EXPECT_EQ(0x01, received[1][5]);
    EXPECT_EQ(received[2], received[3]);
    EXPECT_EQ(0x02, received[2][5]);

    Bytes individual{0x11, 0x00, 0xB0, 0x60, 0x00, 0x01, 0x11, 0x05, 0x05};
    individual.insert(individual.end(), propertyRead.begin(), propertyRead.end());
    port.send(std::make_shared<access::KnxPacket>(individual));
    const auto answers = drain(port, 3);
    ASSERT_EQ(3u, answers.size());
    EXPECT_EQ(0x99, answers[1][5]);
    EXPECT_EQ(0x05, answers[2][5]);
    EXPECT_EQ(0xBB, answers[2].back());
    // Just the two requests count as sent; the scripted answers do not.
    EXPECT_EQ(2u, port.bus.sent().size());
    port.close();
}
