/*
 * Checks the main-type table of VanticDpt against the datapoints DatapointFactory builds, then the
 * bytes copyDescriptorText writes into a four-byte field and just behind it.
 */
#include "VanticDpt.h"

#include "knx/Datapoint.h"
#include "knx/DatapointFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tarvo::knx::Datapoint;
using tarvo::knx::DatapointFactory;

// The C functions build no datapoint; their octets must be those of the table's sizes.
TEST(VanticDptTest, MainTypesAgreeWithTheDatapointTypeTable)
{
    for (const VanticDpt::MainType& type : VanticDpt::MainTypes)
    {
        SCOPED_TRACE(type.number);
        // The factory goes by the entry's index, the lookups below by its number; an entry pairing
        // the wrong two fails on the id.
        const Datapoint datapoint = DatapointFactory::create(type.index);
        EXPECT_EQ(datapoint.getId(), "DPT-" + std::to_string(type.number));
        EXPECT_EQ(static_cast<std::uint32_t>(datapoint.getSizeInBits()), VanticDpt::bits(type.number));
        EXPECT_EQ(static_cast<std::size_t>(datapoint.getSizeInBytes()), type.octets);
        EXPECT_EQ(datapoint.getData().size(), type.octets);
        // Compares addresses, so a lookup returning an equal copy would fail.
        EXPECT_EQ(&VanticDpt::mainType(type.number), &type);
    }
}

TEST(VanticDptTest, DescriptorTextEndsWithAZeroByteThatMayFallBehindTheField)
{
    const struct
    {
        std::string text;
        // Built with explicit lengths, since a plain literal would end at its first zero byte.
        std::string expected; // the four bytes of the field and the one behind it
    } rows[] = {
        {"", std::string("\0\0\0\0#", 5)},
        {"AB", std::string("AB\0\0#", 5)},
        {"ABC", std::string("ABC\0#", 5)},
        {"ABCD", std::string("ABCD\0", 5)},
        {"ABCDEF", std::string("ABCD\0", 5)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        char record[5];
        // The filler exposes untouched bytes: "AB" leaves the fifth as #, while "ABCD" fills the
        // field and puts its zero there.
        std::memset(record, '#', sizeof record);
        VanticDpt::copyDescriptorText(record, row.text, 4);
        EXPECT_EQ(std::string(record, sizeof record), row.expected);
    }
}
