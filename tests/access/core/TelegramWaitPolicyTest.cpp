/*
 * Tests waiting for a telegram of a given shape in a port's receive queue. A policy does one poll:
 * it takes a packet from the queue and tries to read it into its formatter, or into the first of
 * several that accepts it. waitPacketWithPolicy repeats such polls until one matches or the time
 * is up. The port is never opened; telegrams are routed into it by hand, before the wait begins.
 */
#include "access/core/AccessPort.h"
#include "access/core/KnxPacket.h"
#include "access/core/TelegramOneOfWaitPolicy.h"
#include "access/core/TelegramWaitPolicy.h"
#include "connector/WaitPacket.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"

#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <chrono>

using namespace tarvo::access;
using tarvo::connector::waitPacketWithPolicy;
using tarvo::test::hex;

namespace {

// Any telegram with message code 0x29 (the payload is kept).
using CodeOnly29 = tarvo::knx::GenericTelegram<tarvo::knx::BaseTelegramFormatter, 0x29, true, true>;
// A complete cEMI L_Data.ind.
using LDataInd = tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, 0x29, true, true>;
using LDataCon = tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, 0x2E, true, true>;

// The two telegrams differ in the message code alone, so that octet decides which formatter
// accepts them. Octets 6 and 7 are the destination 0x0901.
const char* kInd = "29 00 BC E0 11 01 09 01 01 00 81";
const char* kCon = "2E 00 BC E0 11 01 09 01 01 00 81";

// The cast cuts off fractions, so a result of 150 proves that at least 150 ms have passed.
long elapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

class TelegramWaitPolicyTest : public ::testing::Test
{
protected:
    // The policies read from this queue, so it is switched on before a test routes its first
    // telegram.
    void SetUp() override { port.enableRxQueue(true); }
    void receive(const char* telegram) { port.routeRx(std::make_shared<KnxPacket>(hex(telegram))); }

    AccessPort port;
};

} // namespace

TEST_F(TelegramWaitPolicyTest, OneOfPrefersTheFirstFormatterThatAccepts)
{
    LDataInd a;
    CodeOnly29 b;
    // The order matters: both formatters accept kInd, and a wins because it stands first. The
    // vector holds plain pointers, so a and b must outlive the policy's use.
    std::vector<tarvo::knx::AbstractFormatter*> formatters{&a, &b};
    TelegramOneOfWaitPolicy policy(port, formatters);

    receive(kInd);
    auto packet = waitPacketWithPolicy<KnxPacket>(policy, 500);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer(), hex(kInd));
    EXPECT_EQ(a.getDestAddress(), 0x0901);
    EXPECT_EQ(b.getMessageCode(), 0x29); // only its constructor's code
    EXPECT_TRUE(b.getData().empty());    // never read
}

TEST_F(TelegramWaitPolicyTest, FormatterThatCannotReadIsSkipped)
{
    LDataInd a; // a two-byte telegram is too short for it
    CodeOnly29 b;
    std::vector<tarvo::knx::AbstractFormatter*> formatters{&a, &b};
    TelegramOneOfWaitPolicy policy(port, formatters);

    receive("29 07");
    ASSERT_NE(waitPacketWithPolicy<KnxPacket>(policy, 500), nullptr);
    // b keeps what follows the message code, so 29 07 leaves 07.
    EXPECT_EQ(b.getData(), hex("07"));
}

TEST_F(TelegramWaitPolicyTest, NonMatchingPacketsAreConsumedOnTheWay)
{
    LDataCon con;
    TelegramWaitPolicy policy(port, con);

    receive(kInd);
    receive(kInd);
    receive(kCon);
    receive(kInd);
    // The two indications ahead of the confirmation are taken out and dropped, the third packet
    // matches, and the fourth is not touched.
    auto packet = waitPacketWithPolicy<KnxPacket>(policy, 500);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer(), hex(kCon));
    EXPECT_EQ(port.rxQueueSize(), 1u); // the indication after the match stays
}

TEST_F(TelegramWaitPolicyTest, OnePollOfANonMatchingPacketYieldsNull)
{
    LDataCon con;
    TelegramWaitPolicy policy(port, con);
    receive(kInd);
    // Null means that a packet came but did not fit, and it is gone from the queue; an empty queue
    // throws instead. The difference lets a caller poll again after a mismatch.
    EXPECT_EQ(policy(100), nullptr);
    EXPECT_EQ(port.rxQueueSize(), 0u);
    EXPECT_THROW(policy(20), Poco::TimeoutException);
}

TEST_F(TelegramWaitPolicyTest, TimesOutNoEarlierThanTheTimeout)
{
    LDataCon con;
    TelegramWaitPolicy policy(port, con);
    receive(kInd);

    const auto start = std::chrono::steady_clock::now();
    // The mismatch at the start must neither end the wait nor shorten it.
    EXPECT_THROW(waitPacketWithPolicy<KnxPacket>(policy, 150), Poco::TimeoutException);
    EXPECT_GE(elapsedMs(start), 150);
    EXPECT_LT(elapsedMs(start), 2000);
    EXPECT_EQ(port.rxQueueSize(), 0u);
}
