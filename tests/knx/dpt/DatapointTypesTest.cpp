/*
 * Walks the whole datapoint type table through DatapointFactory and DatapointTypes and checks its
 * order, sizes, texts and lookups. A record can be created by index or by identifier, and both
 * ways must lead to the same row. They differ on bad input: an index outside the table throws,
 * while an unknown identifier yields row 0. Identifiers are taken apart by a small parser of the
 * tests' own, so that each row's number can be compared with its identifier.
 */
#include "knx/DatapointFactory.h"
#include "knx/DatapointTypes.h"

#include "knx/KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;

namespace {

// The -1 defaults also mean "nothing seen yet" in the table walk: the first row then has to be a
// main type, because no well-formed subtype can match a previous main of -1.
struct Identifier
{
    int main = -1;
    int sub = -1; // -1 for a main type
};

// A decimal number without leading zeros, as an identifier writes it.
bool parseNumber(const std::string& text, int& value)
{
    // The limit of four digits keeps std::stoi within range, and an empty text is turned away
    // because std::stoi would throw on it. "0" and "1200" pass, "01" does not.
    if (text.empty() || text.size() > 4 || (text.size() > 1 && text[0] == '0') ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return true;
}

// "DPT-m" or "DPST-m-s"; main stays -1 for anything else.
Identifier parseIdentifier(const std::string& id)
{
    Identifier parsed;
    int main = 0;
    int sub = 0;
    if (id.rfind("DPT-", 0) == 0 && parseNumber(id.substr(4), main))
        parsed.main = main;
    else if (id.rfind("DPST-", 0) == 0)
    {
        // The search starts behind the prefix, at index 5. For "DPST-9-1" it finds index 6, giving
        // "9" and "1"; for "DPST-9" it finds nothing and main stays -1.
        const std::size_t dash = id.find('-', 5);
        if (dash != std::string::npos && parseNumber(id.substr(5, dash - 5), main) && parseNumber(id.substr(dash + 1), sub))
            parsed = {main, sub};
    }
    return parsed;
}

bool isPrintableAscii(const std::string& text)
{
    // Bytes of 0x80 and above fail whether char is signed or not: they are either negative or
    // greater than 0x7E.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Number and size are compared as stored text, so another spelling of the same number counts as a
// difference.
void expectDatapoint(const Datapoint& dp, const std::string& id, const std::string& number, const std::string& name,
                     const std::string& text, const std::string& bits)
{
    EXPECT_EQ(dp.getId(), id);
    EXPECT_EQ(dp.getStringRef(Datapoint::Number), number);
    EXPECT_EQ(dp.getName(), name);
    EXPECT_EQ(dp.getText(), text);
    EXPECT_EQ(dp.getStringRef(Datapoint::SizeInBit), bits);
}

} // namespace

TEST(DatapointTypes, EveryRowIsWellFormedAndFoundByItsIdentifier)
{
    int mainTypes = 0;
    int subtypes = 0;
    std::set<std::string> ids;
    // Filled by each main type's row for the subtypes that follow it. A subtype without such a row
    // would find 0 here and fail, since sizes start at 1.
    std::map<int, int> mainSizes;
    Identifier previous;
    for (int index = 0; index < DatapointTypes::Count; ++index)
    {
        const Datapoint dp = DatapointFactory::create(index);
        const std::string& id = dp.getId();
        SCOPED_TRACE(id);
        const Identifier parsed = parseIdentifier(id);
        // Ends the test at once, because the order checks below mean nothing without a parsed main
        // number.
        ASSERT_GE(parsed.main, 1) << "malformed identifier at " << index;
        // The two bounds are the lengths of "DPT-1" and "DPST-230-1000".
        EXPECT_GE(id.size(), 5u);
        EXPECT_LE(id.size(), 13u);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate";
        for (const std::string* text : {&id, &dp.getName(), &dp.getText()})
        {
            EXPECT_TRUE(isPrintableAscii(*text)) << *text;
            EXPECT_FALSE(text->empty());
        }
        EXPECT_TRUE(isPrintableAscii(dp.getStringRef(Datapoint::Number)));

        const int bits = dp.getSizeInBits();
        EXPECT_GE(bits, 1);
        EXPECT_LE(bits, 112);
        EXPECT_EQ(dp.getData(), std::vector<unsigned char>(static_cast<std::size_t>(Datapoint::getSizeInBytes(bits)), 0));
        if (parsed.sub < 0)
        {
            ++mainTypes;
            // Main numbers must rise but may leave gaps: there is no DPT-24, for example.
            EXPECT_GT(parsed.main, previous.main) << "main types out of order";
            EXPECT_EQ(dp.getNumber(), parsed.main);
            EXPECT_EQ(dp.getName(), std::to_string(parsed.main) + ".xxx");
            mainSizes[parsed.main] = bits;
        }
        else
        {
            ++subtypes;
            EXPECT_EQ(parsed.main, previous.main) << "subtype away from its main type";
            // The first subtype after a main type has no predecessor to compare with, and its
            // number may be 0, as in DPST-14-0.
            if (previous.sub >= 0)
            {
                EXPECT_GT(parsed.sub, previous.sub) << "subtypes out of order";
            }
            EXPECT_EQ(dp.getNumber(), parsed.sub);
            EXPECT_EQ(bits, mainSizes[parsed.main]) << "subtype size differs from its main type's";
        }
        // Updated last, since the checks above compare this row with the one before it.
        previous = parsed;

        // An unknown identifier also gives a valid index, 0, so the index itself is compared and
        // not just the success of the call.
        EXPECT_EQ(DatapointTypes::getTypeFromId(id), index);
        EXPECT_EQ(DatapointFactory::create(id).getId(), id);
    }
    // Together these are 375 rows, so the last index is 374. A new row has to raise one of the two
    // counts.
    EXPECT_EQ(mainTypes, 54);
    EXPECT_EQ(subtypes, 321);
}

TEST(DatapointTypes, FixedRows)
{
    // The texts are matched character by character: the space at the end of
    // "DPT_DeltaVolumeLiquid_Litre " and the two spaces in "conductivity  (S/m)" are part of the
    // expected rows.
    const struct
    {
        int index;
        const char* id;
        const char* number;
        const char* name;
        const char* text;
        const char* bits;
    } rows[] = {
        {0, "DPT-1", "1", "1.xxx", "1-bit", "1"},
        {25, "DPT-2", "2", "2.xxx", "1-bit controlled", "2"},
        {38, "DPT-3", "3", "3.xxx", "3-bit controlled", "4"},
        {81, "DPST-9-1", "1", "DPT_Value_Temp", "temperature (C)", "16"},
        {125, "DPST-13-1200", "1200", "DPT_DeltaVolumeLiquid_Litre ", "delta volume liquid (l)", "32"},
        {128, "DPST-14-0", "0", "DPT_Value_Acceleration", "acceleration (m/s)", "32"},
        {144, "DPST-14-16", "16", "DPT_Value_Electrical_Conductivity", "conductivity  (S/m)", "32"},
        {212, "DPT-16", "16", "16.xxx", "character string", "112"},
        {300, "DPT-23", "23", "23.xxx", "2-bit set", "2"},
        {335, "DPST-230-1000", "1000", "DPT_MBus_Address", "MBus address", "64"},
        {361, "DPST-249-600", "600", "DPT_Brightness_Colour_Temperature_Transition",
         "brightness colour temperature transition", "48"},
        {366, "DPT-252", "252", "252.xxx", "Relative Control RGBW", "40"},
        {371, "DPST-255-1", "1", "DPT_GeographicalLocation",
         "geographical location (longitude and latitude) expressed in degrees", "64"},
        {374, "DPST-275-101", "101", "DPT_TempRoomSetpSetShiftF16[4]",
         "Temperature setpoint shift setting for 4 HVAC Modes", "64"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(DatapointTypes::getTypeFromId(row.id), row.index);
        expectDatapoint(DatapointFactory::create(row.index), row.id, row.number, row.name, row.text, row.bits);
    }
}

TEST(DatapointTypes, LongestTexts)
{
    std::size_t id = 0;
    std::size_t name = 0;
    std::size_t text = 0;
    for (int index = 0; index < DatapointTypes::Count; ++index)
    {
        const Datapoint dp = DatapointFactory::create(index);
        id = std::max(id, dp.getId().size());
        name = std::max(name, dp.getName().size());
        text = std::max(text, dp.getText().size());
    }
    EXPECT_EQ(id, std::string("DPST-230-1000").size());
    // 44 is the length of the name of DPST-249-600, and 67 below is that of the text of
    // DPST-255-1.
    EXPECT_EQ(name, 44u);
    EXPECT_EQ(text, 67u);
}

TEST(DatapointTypes, MainTypeIndices)
{
    const int constants[] = {DatapointTypes::Dpt1,  DatapointTypes::Dpt2,  DatapointTypes::Dpt3,  DatapointTypes::Dpt4,
                             DatapointTypes::Dpt5,  DatapointTypes::Dpt6,  DatapointTypes::Dpt7,  DatapointTypes::Dpt8,
                             DatapointTypes::Dpt9,  DatapointTypes::Dpt10, DatapointTypes::Dpt11, DatapointTypes::Dpt12,
                             DatapointTypes::Dpt13, DatapointTypes::Dpt14, DatapointTypes::Dpt15, DatapointTypes::Dpt16};
    // The step from one index to the next is the main type's row plus its subtypes: DPT-1 at 0 and
    // DPT-2 at 25 leave 24 subtypes between them. Inserting a row shifts the entries after it.
    const int expected[] = {0, 25, 38, 41, 44, 52, 56, 69, 80, 103, 105, 107, 114, 127, 210, 212};
    for (int main = 1; main <= 16; ++main)
    {
        const std::string id = "DPT-" + std::to_string(main);
        const int index = expected[main - 1];
        SCOPED_TRACE(id);
        EXPECT_EQ(constants[main - 1], index);
        EXPECT_EQ(DatapointTypes::getTypeFromId(id), index);
        EXPECT_EQ(DatapointFactory::create(index).getId(), id);
    }
}

TEST(DatapointTypes, UnknownIdentifiersStandForDpt1)
{
    // Lookup is exact in case, spacing and leading zeros: "DPST-9-1" is row 81, but "dpst-9-1" and
    // "DPST-9-01" fall back to row 0. The explicit length of 6 keeps the NUL inside the string,
    // which would otherwise end at "DPT-1".
    const std::string unknown[] = {"",          "dpt-1",  "DPT-1 ",  " DPT-1",       "DPT-01",  "DPST-1-20",
                                   "DPT-24",    "DPT-28", "DPT-99",  "dpst-9-1",     "DPST-9-01", "DPST-9-1\n",
                                   "DPST-9",    "DPT-9-1", std::string("DPT-1\0", 6), "DPST-13-1200 "};
    for (const std::string& id : unknown)
    {
        SCOPED_TRACE("\"" + id + "\"");
        EXPECT_EQ(DatapointTypes::getTypeFromId(id), 0);
        expectDatapoint(DatapointFactory::create(id), "DPT-1", "1", "1.xxx", "1-bit", "1");
    }
}

TEST(DatapointTypes, IndexOutsideTheTableIsUnsupported)
{
    // -1 and Count are the nearest indices on either side of the table; the other two are the ends
    // of int.
    for (int index : {-1, DatapointTypes::Count, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(index);
        expectFailure([index] { DatapointFactory::create(index); }, "Unsupported Datapoint Type");
    }
}

TEST(DatapointTypes, EachCreateBuildsAnIndependentRecord)
{
    Datapoint first = DatapointFactory::create(DatapointTypes::Dpt9);
    first.setData({0x0C, 0x1A});
    first.setProperty(Datapoint::Name, std::string("changed"));
    // Created after the first record was changed, so a record shared between calls would show the
    // new octets and name here.
    const Datapoint second = DatapointFactory::create("DPT-9");
    EXPECT_EQ(second.getData(), (std::vector<unsigned char>{0, 0}));
    EXPECT_EQ(second.getName(), "9.xxx");
}
