/*
 * Tests the decision whether a received telegram is passed on, based on the RF domain address in
 * its additional information. A table runs the static filter on telegrams that differ in message
 * code, additional information and broadcast type, each with a known or an empty own domain. A log
 * capture in the fixture proves that ordinary decisions are silent, while telegrams that cannot be
 * decoded are still routed but leave one warning each.
 */
#include "access/core/KnxPacket.h"
#include "access/core/details/RfDomainAddressFilter.h"

#include "support/ScopedLogCapture.h"
#include "support/TelegramBytes.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

using tarvo::access::KnxPacket;
using tarvo::access::RfDomainAddressFilter;
using tarvo::test::hex;

namespace {

const auto kOwnDomain = hex("00 12 AB 3C 4D 5E");

// One row of the decision table; route is the expected answer and what names the row in a failure
// message.
struct FilterCase
{
    const char* what;
    const char* telegram;
    std::vector<std::uint8_t> domain;
    bool route;
};

class RfDomainAddressFilterTest : public ::testing::Test
{
protected:

    static bool route(const std::string& telegram, const std::vector<std::uint8_t>& domain)
    {
        return RfDomainAddressFilter::shouldRoute(std::make_shared<KnxPacket>(hex(telegram)), domain);
    }

    // Must stay ahead of logger and channel: members are initialised in the order of declaration,
    // and both are taken from this object.
    tarvo::test::ScopedLogCapture log{"knx.access.RfDomainAddressFilter"};
    Poco::Logger& logger = log.logger;
    tarvo::test::CapturingChannel* channel = log.channel.get();
};

} // namespace

// In the first row 0A counts ten octets of additional information: type 02, length 08, then 00,
// the six domain octets 00 12 AB 3C 4D 5E and 01. The second row changes just 5E to 5F and is
// blocked. Without an RF item of length 8 in first place there is no domain to compare, so the
// telegram is routed.
TEST_F(RfDomainAddressFilterTest, DecisionTable)
{
    // L_Data.ind: code, additional-info length and blocks, ctrl1 (0xBC; 0xAC is a system
    // broadcast), ctrl2, source, destination, NPDU length, TPCI/APCI.
    const std::vector<FilterCase> cases = {
        {"own domain", "29 0A 02 08 00 00 12 AB 3C 4D 5E 01 BC E0 11 01 00 01 01 00 80", kOwnDomain, true},
        {"foreign domain", "29 0A 02 08 00 00 12 AB 3C 4D 5F 01 BC E0 11 01 00 01 01 00 80", kOwnDomain, false},
        {"own domain, no domain known", "29 0A 02 08 00 00 12 AB 3C 4D 5E 01 BC E0 11 01 00 01 01 00 80", {}, false},
        {"system broadcast of a foreign domain", "29 0A 02 08 00 99 99 99 99 99 99 01 AC E0 11 01 00 00 01 00 80",
         kOwnDomain, true},
        {"system broadcast, no domain known", "29 0A 02 08 00 99 99 99 99 99 99 01 AC E0 11 01 00 00 01 00 80", {},
         true},
        {"L_Data.con", "2E 0A 02 08 00 99 99 99 99 99 99 01 BC E0 11 01 00 01 01 00 80", kOwnDomain, true},
        {"L_Raw.ind", "2D 00 01 02 03", kOwnDomain, true},
        {"no additional information", "29 00 BC E0 11 01 00 01 01 00 80", kOwnDomain, true},
        {"additional information shorter than the RF item", "29 04 03 02 AA BB BC E0 11 01 00 01 01 00 80",
         kOwnDomain, true},
        {"first item not RF, RF item behind it",
         "29 0E 03 02 AA BB 02 08 00 99 99 99 99 99 99 01 BC E0 11 01 00 01 01 00 80", kOwnDomain, true},
        {"RF type with length 7", "29 0A 02 07 00 99 99 99 99 99 99 01 BC E0 11 01 00 01 01 00 80", kOwnDomain, true},
        {"RF item followed by another item, foreign domain",
         "29 0E 02 08 00 99 99 99 99 99 99 01 03 02 AA BB BC E0 11 01 00 01 01 00 80", kOwnDomain, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(route(c.telegram, c.domain), c.route) << c.what;
    // Blocking a foreign domain is normal operation and must not fill the log either.
    EXPECT_TRUE(channel->texts().empty());
}

TEST_F(RfDomainAddressFilterTest, UndecodableTelegramsAreRoutedWithOneWarning)
{
    // Announces ten octets of additional information but ends after the first.
    EXPECT_TRUE(route("29 0A 02", kOwnDomain));
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_WARNING);
    EXPECT_FALSE(messages[0].getText().empty());
    EXPECT_NE(messages[0].getSourceFile(), nullptr);

    // Starts the count again, so the single message expected below belongs to the empty packet.
    channel->clear();
    EXPECT_TRUE(RfDomainAddressFilter::shouldRoute(std::make_shared<KnxPacket>(std::vector<std::uint8_t>{}), kOwnDomain));
    EXPECT_EQ(channel->messages().size(), 1u);
}
