/*
 * Checks the tables that classify KNX message codes, priorities and APCI values. Instead of
 * sampling, most tests run expectExactSet over a whole range of numbers, so a code that is wrongly
 * accepted fails just as one that is wrongly missing. The sweeps go past the largest meaningful
 * value on purpose, which shows whether a function masks its argument or compares it whole. Adding
 * or removing a code in one of the tables means changing the matching set here, along with its
 * expected size.
 */
#include "knx/AddressType.h"
#include "knx/ApciCodes.h"
#include "knx/BroadcastType.h"
#include "knx/Priority.h"
#include "knx/cemi/EmiCodes.h"
#include "knx/emi1/EmiCodes.h"
#include "knx/emi2/EmiCodes.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <set>

using namespace tarvo::knx;
using tarvo::knx::test::expectExactSet;
using tarvo::knx::test::expectFailure;

namespace {

// Every value in [0, limit) is in the expected set exactly when the predicate says so.
std::set<unsigned int> range(unsigned int first, unsigned int last)
{
    // Both ends are included, and a first above last gives an empty set. The loop relies on last
    // being below the largest unsigned value, since c <= last would otherwise never become false.
    std::set<unsigned int> codes;
    for (unsigned int c = first; c <= last; ++c)
        codes.insert(c);
    return codes;
}

// Codes that have a description text. This is a wider set than the valid codes, which the first
// test derives from it by removal.
const std::set<unsigned int> kCemiNamed = {
    0x10, 0x11, 0x13, 0x17, 0x20, 0x21, 0x22, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2B, 0x2C, 0x2D, 0x2E,
    0x2F, 0x32, 0x3A, 0x3E, 0x41, 0x43, 0x44, 0x45, 0x47, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x71, 0x72, 0x74, 0x7A, 0x7C, 0x7E, 0x81, 0x82, 0x83, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x8D,
    0x8E, 0x8F, 0x94, 0x9C, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC, 0xD1, 0xD2, 0xD5, 0xD7, 0xD9, 0xDE,
    0xE4, 0xE7, 0xEA, 0xEC, 0xEE, 0xF0, 0xF1, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC};

} // namespace

TEST(KnxEmiCodes, CemiNamesAndValiditySets)
{
    // A set silently swallows a code typed twice, so the size is checked before the table is used
    // as a reference.
    ASSERT_EQ(kCemiNamed.size(), 79u);
    expectExactSet([](unsigned int c) { return cemi::EmiCodes::getDescription(c) != "Unknown"; }, kCemiNamed, 0x200);
    std::set<unsigned int> valid = kCemiNamed;
    // These four have a text but do not count as valid, so a description other than "Unknown" is
    // no proof of validity.
    for (unsigned int c : {0x86, 0x88, 0x8E, 0x8F})
        valid.erase(c);
    ASSERT_EQ(valid.size(), 75u);
    expectExactSet([](unsigned int c) { return cemi::EmiCodes::isValid(c); }, valid, 0x200);
    expectExactSet([](unsigned int c) { return cemi::EmiCodes::isLocalTransportLayer(c); }, {0x41, 0x4A, 0x89, 0x94},
                   0x200);
    expectExactSet([](unsigned int c) { return cemi::EmiCodes::isLocalManagement(c); },
                   {0xF0, 0xF1, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC}, 0x200);
    // The low octet 0xF0 is a management code, so this would pass if the argument were masked to
    // eight bits.
    EXPECT_FALSE(cemi::EmiCodes::isLocalManagement(0x1F0));
}

TEST(KnxEmiCodes, CemiTextsAsTheInterfaceNamesThem)
{
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x44), "T-Disonnect.req");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x87), "T-Disonnect.ind");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x88), "T-Disonnect.con");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x8F), "T-DataBroadcast.con");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0xFA), "M-FuncPropCommand.con");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x11), "L-Data.req");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x29), "L-Data.ind");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x100), "Unknown");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x00), "Unknown");
    EXPECT_EQ(cemi::EmiCodes::getDescription(0x111), "Unknown"); // no masking to one octet
}

TEST(KnxEmiCodes, Emi1AndEmi2ValiditySets)
{
    std::set<unsigned int> emi1 = {0x11, 0x15, 0x21, 0x22, 0x23, 0x24, 0x2A, 0x2B, 0x31, 0x35, 0x36, 0x37, 0xA0};
    // The run adds 14 codes to the 13 listed ones, giving 27.
    const auto run = range(0x42, 0x4F);
    emi1.insert(run.begin(), run.end());
    ASSERT_EQ(emi1.size(), 27u);
    expectExactSet([](unsigned int c) { return emi1::EmiCodes::isValid(c); }, emi1, 0x200);

    const std::set<unsigned int> emi2 = {
        0x01, 0x10, 0x11, 0x13, 0x17, 0x19, 0x1E, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2B,
        0x2C, 0x2E, 0x32, 0x33, 0x35, 0x3A, 0x3E, 0x41, 0x43, 0x44, 0x49, 0x4A, 0x4C, 0x4D, 0x4E, 0x4F,
        0x71, 0x74, 0x75, 0x7A, 0x7C, 0x7E, 0x82, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8D, 0x8E, 0x8F, 0x94,
        0x9C, 0xA0, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAC, 0xC1, 0xD1, 0xD2, 0xD5, 0xD7, 0xE4, 0xE7, 0xEC};
    ASSERT_EQ(emi2.size(), 64u);
    expectExactSet([](unsigned int c) { return emi2::EmiCodes::isValid(c); }, emi2, 0x200);
}

TEST(KnxEmiCodes, ValidateThrowsInvalidArgument)
{
    EXPECT_NO_THROW(cemi::EmiCodes::validate(0x11));
    expectFailure<Poco::InvalidArgumentException>([] { cemi::EmiCodes::validate(0x12); }, "Invalid cEMI code");
    EXPECT_NO_THROW(emi1::EmiCodes::validate(0xA0));
    // 0x10 is valid for both cEMI and EMI2 but not here, so the three tables cannot stand in for
    // one another.
    expectFailure<Poco::InvalidArgumentException>([] { emi1::EmiCodes::validate(0x10); }, "Invalid EMI1 code");
    EXPECT_NO_THROW(emi2::EmiCodes::validate(0xC1));
    expectFailure<Poco::InvalidArgumentException>([] { emi2::EmiCodes::validate(0x12); }, "Invalid EMI2 code");
}

TEST(KnxPriority, TextsBothWays)
{
    // The position in the array is the numeric priority, from 0 for System to 3 for Low.
    const char* texts[] = {"System", "Normal", "Urgent", "Low"};
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(Priority::toString(p), texts[p]);
        EXPECT_EQ(Priority::fromString(texts[p]), p);
    }
    // Numbers outside 0 to 3 fall back to Low instead of failing.
    EXPECT_EQ(Priority::toString(-1), "Low");
    EXPECT_EQ(Priority::toString(7), "Low");
    // Matching is case sensitive. An unknown text gives 3 without any error, so "normal" ends up
    // as Low and not as 1.
    EXPECT_EQ(Priority::fromString("normal"), 3);
    EXPECT_EQ(Priority::fromString(""), 3);
}

TEST(KnxApci, DefaultAddressAndBroadcastTypes)
{
    const std::set<unsigned int> group = {0x000, 0x040, 0x080, 0x0C0, 0x100, 0x140, 0x1C8, 0x1C9, 0x1CA,
                                          0x3DA, 0x3DB, 0x3E4, 0x3DC, 0x3DD, 0x3DE, 0x3E0, 0x3E1, 0x3E2,
                                          0x3E3, 0x3E8, 0x3E9, 0x3EA, 0x3EB, 0x3EC, 0x3ED, 0x3EE};
    ASSERT_EQ(group.size(), 26u);
    // The sweep stops at 0xFFFF, so the cast loses nothing. Values above 0x3FF must not match
    // either: unlike isShortApci, this lookup does not mask its argument.
    expectExactSet([](unsigned int a) { return AddressType::getDefaultAddressType(static_cast<unsigned short>(a)) == 1; },
                   group, 0x10000);
    // Each of these codes is also in the group set above, but not the other way round: 0x3E4 is a
    // group code whose broadcast type is 1.
    const std::set<unsigned int> system = {0x1C8, 0x1C9, 0x1CA, 0x3E0, 0x3E1, 0x3E2, 0x3E3, 0x3EC, 0x3ED, 0x3EE};
    expectExactSet(
        [](unsigned int a) { return BroadcastType::getDefaultBroadcastType(static_cast<unsigned short>(a)) == 0; },
        system, 0x10000);
    EXPECT_EQ(BroadcastType::getDefaultBroadcastType(0x3E4), 1);
    // Just one bit away from 0x080, which is in the set: the lookup takes exact codes, not ranges.
    EXPECT_EQ(AddressType::getDefaultAddressType(0x081), 0);
}

TEST(KnxApci, ShortApciBoundaries)
{
    std::set<unsigned int> shortApcis;
    for (const auto& r : {range(0x040, 0x0BF), range(0x180, 0x187), range(0x1C0, 0x1C7), range(0x200, 0x2BF),
                          range(0x300, 0x37F)})
        shortApcis.insert(r.begin(), r.end());
    expectExactSet([](unsigned int a) { return ApciCodes::isShortApci(static_cast<unsigned short>(a)); }, shortApcis,
                   0x400);
    // Bits above the ten APCI bits are ignored.
    EXPECT_TRUE(ApciCodes::isShortApci(0x440));
    // Masked to ten bits, 0xFC00 becomes 0x000, which is outside the short ranges, and 0xFE00
    // becomes 0x200, which starts one of them.
    EXPECT_FALSE(ApciCodes::isShortApci(0xFC00));
    EXPECT_TRUE(ApciCodes::isShortApci(0xFE00));
}
