/*
 * Checks the conversion between 16-bit KNX addresses and their text forms in both directions.
 * AddressUtility packs and splits the bit fields, AddressFormatter and AddressTranslator produce
 * text, and AddressParser reads it back. Individual addresses split into 4, 4 and 8 bits, group
 * addresses into 5, 3 and 8 bits or into 5 and 11. Packing silently cuts parts that are too large,
 * whereas parsing rejects them. The throwing calls are tested for their exact error, the try
 * variants for returning false and leaving the output alone.
 */
#include "knx/AddressFormatter.h"
#include "knx/AddressParser.h"
#include "knx/AddressTranslator.h"
#include "knx/AddressUtility.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;

TEST(KnxAddress, BitSplitsCutPartsToTheirFields)
{
    EXPECT_EQ(AddressUtility::getIndividualAddress(17, 1, 5), 0x1105u);
    // Each part is masked to its width: 17 & 15 = 1 and 261 & 255 = 5, so the result is again
    // 0x1105.
    EXPECT_EQ(AddressUtility::getIndividualAddress(1, 17, 261), 0x1105u);
    EXPECT_EQ(AddressUtility::getGroupAddress(1, 9, 3), 0x0903u);
    // 33 & 31 = 1 gives 0x0800, the middle group 2 adds 0x0200 and 259 & 255 adds 3, together
    // 0x0A03.
    EXPECT_EQ(AddressUtility::getGroupAddress(33, 2, 259), 0x0A03u);
    EXPECT_EQ(AddressUtility::getArea(0xABCD), 0xAu);
    EXPECT_EQ(AddressUtility::getLine(0xABCD), 0xBu);
    EXPECT_EQ(AddressUtility::getDevice(0xABCD), 0xCDu);
    EXPECT_EQ(AddressUtility::getMainGroup(0xFFFF), 31u);
    EXPECT_EQ(AddressUtility::getMiddleGroup(0xFFFF), 7u);
    EXPECT_EQ(AddressUtility::getSubGroup(0xFFFF), 255u);
}

TEST(KnxAddress, TextForms)
{
    struct Case { bool group; unsigned int address; int format; bool padded; const char* text; };
    // Format 2 is the three-part form, 1 the two-part group form and 0 hexadecimal. Unpadded
    // individual parts are filled with blanks to widths 2, 2 and 3, padded ones with zeros; group
    // text ignores the padding flag. In two-part form 0x0A05 has main group 1 and the rest 0x205 =
    // 517. For 0x1FA05 the bit above the 16-bit address is dropped, leaving 31/517, while
    // hexadecimal keeps it and has four digits at least.
    const Case cases[] = {
        {false, 0x1105, 2, false, " 1. 1.  5"}, {false, 0x1105, 2, true, "01.01.005"},
        {false, 0xFFFF, 2, false, "15.15.255"}, {false, 0xFFFF, 2, true, "15.15.255"},
        {true, 0x0A05, 2, false, "1/2/5"},      {true, 0x0A05, 2, true, "1/2/5"},
        {true, 0x0A05, 1, false, "1/517"},      {true, 0x1FA05, 1, false, "31/517"},
        {true, 0x0A05, 0, false, "0A05"},       {false, 0x0A05, 0, false, "0A05"},
        {true, 0x12345, 0, false, "12345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressTranslator(c.group).getStr(c.address, c.format, c.padded), c.text) << c.text;

    EXPECT_EQ(AddressFormatter::formatIndividual(0x1105), " 1. 1.  5");
    EXPECT_EQ(AddressFormatter::formatGroup(0x0A05), "1/2/5");
    EXPECT_EQ(AddressFormatter::formatHex(0x0A05), "0A05");
    EXPECT_EQ(AddressFormatter::formatHex(0x12345), "12345");
}

TEST(KnxAddress, FormatErrors)
{
    AddressTranslator group(true), individual(false);
    expectFailure([&] { group.formatDec3LIndividual(0x1105, false); }, "Unsupported format");
    expectFailure([&] { individual.formatDec3LGroup(0x1105); }, "Unsupported format");
    // Format 1 exists but has no individual form, so its message differs from that for the unknown
    // formats 3 and -1.
    expectFailure([&] { individual.getStr(0x1105, 1, false); }, "Unsupported format");
    expectFailure([&] { individual.getStr(0x1105, 3, false); }, "Unsupported display format");
    expectFailure([&] { group.getStr(0x1105, -1, false); }, "Unsupported display format");

    std::string text = "untouched";
    // The try variant reports both kinds of failure as false and writes the text only on success.
    EXPECT_FALSE(group.tryGetStr(0x1105, 3, text));
    EXPECT_FALSE(individual.tryGetStr(0x1105, 1, text));
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(individual.tryGetStr(0x1105, 2, text));
    EXPECT_EQ(text, " 1. 1.  5");
}

TEST(KnxAddress, ParsesEveryForm)
{
    struct Case { unsigned int (*parse)(const std::string&); const char* text; unsigned int address; };
    // Text without a separator is read as hexadecimal, so "1105" becomes 0x1105. For "1/517" the
    // sum is 0x0800 + 0x0205 = 0x0A05. parseHex also takes the group form with slashes.
    const Case cases[] = {
        {AddressParser::parseIndividual, "1.1.5", 0x1105},
        {AddressParser::parseIndividual, " 1 . 1 . 5 ", 0x1105},
        {AddressParser::parseIndividual, "1105", 0x1105},
        {AddressParser::parseIndividual, "15.15.255", 0xFFFF},
        {AddressParser::parseGroup, "1/2/3", 0x0A03},
        {AddressParser::parseGroup, "1/517", 0x0A05},
        {AddressParser::parseGroup, "31/2047", 0xFFFF},
        {AddressParser::parseGroup, "31/7/255", 0xFFFF},
        {AddressParser::parseHex, "0A05", 0x0A05},
        {AddressParser::parseHex, "a05", 0x0A05},
        {AddressParser::parseHex, "FFFF", 0xFFFF},
        {AddressParser::parseHex, "1/2/3", 0x0A03},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parse(c.text), c.address) << c.text;
}

TEST(KnxAddress, ParseErrors)
{
    struct Case { unsigned int (*parse)(const std::string&); const char* text; const char* error; };
    // The limits follow from the field widths: 15, 15 and 255 for individual parts, 31, 7 and 255
    // or 31 and 2047 for groups. "10000" is rejected because it is read as 0x10000, one more than
    // 16 bits can hold; as a decimal number it would fit. A wrong number of parts gives the other
    // message.
    const Case cases[] = {
        {AddressParser::parseIndividual, "16.0.0", "Invalid Address Bytes"},
        {AddressParser::parseIndividual, "0.16.0", "Invalid Address Bytes"},
        {AddressParser::parseIndividual, "0.0.256", "Invalid Address Bytes"},
        {AddressParser::parseIndividual, "10000", "Invalid Address Bytes"},
        {AddressParser::parseIndividual, "1.1", "Format not recognised"},
        {AddressParser::parseIndividual, "1.1.1.1", "Format not recognised"},
        {AddressParser::parseGroup, "32/0", "Invalid Address Bytes"},
        {AddressParser::parseGroup, "0/2048", "Invalid Address Bytes"},
        {AddressParser::parseGroup, "0/8/0", "Invalid Address Bytes"},
        {AddressParser::parseGroup, "0/0/256", "Invalid Address Bytes"},
        {AddressParser::parseGroup, "32/0/0", "Invalid Address Bytes"},
        {AddressParser::parseGroup, "1/2/3/4", "Format not recognised"},
        {AddressParser::parseHex, "10000", "Invalid Address Bytes"},
    };
    for (const Case& c : cases)
        expectFailure([&] { c.parse(c.text); }, c.error);

    // Text that is not a number fails in the number parser, untranslated, even when
    // another part is out of range.
    EXPECT_THROW(AddressParser::parseIndividual("1..5"), Poco::SyntaxException);
    // 99 is out of range, yet the syntax error wins: the parts are converted to numbers before
    // their ranges are checked.
    EXPECT_THROW(AddressParser::parseIndividual("99.x.1"), Poco::SyntaxException);
    // A dot does not separate group parts, so the whole text goes to the number parser and fails
    // there.
    EXPECT_THROW(AddressParser::parseGroup("1.2.3"), Poco::SyntaxException);
    EXPECT_THROW(AddressParser::parseHex("xyz"), Poco::SyntaxException);
    // Every separator ends a part and a trailing one leaves an empty last part; parts are
    // trimmed of white space, so a blank part is an empty number as well.
    for (const char* text : {"1.1.", ".1.1", "1. .1", "   "})
        EXPECT_THROW(AddressParser::parseIndividual(text), Poco::SyntaxException) << text;
    // The number of parts is checked before their content: "1." has two parts and "1.2.3." has
    // four, so the empty last part is never converted.
    for (const char* text : {"", "1.", "1.2.3."})
        expectFailure([&] { AddressParser::parseIndividual(text); }, "Format not recognised");
    expectFailure([&] { AddressParser::parseGroup("1/2/3/"); }, "Format not recognised");
    // Here the empty last part makes the count right at three, so the failure comes from the
    // number parser instead.
    EXPECT_THROW(AddressParser::parseGroup("1/2/"), Poco::SyntaxException);
    EXPECT_EQ(AddressParser::parseGroup("\t1 /\n2/ 3\r"), 0x0A03u);
    EXPECT_EQ(AddressParser::parseHex(" 0A03 "), 0x0A03u);

    AddressTranslator individual(false);
    unsigned int address = 42;
    // Syntax and range errors both end as false, and the address keeps its old value of 42.
    EXPECT_FALSE(individual.tryGetInt("1..5", address));
    EXPECT_FALSE(individual.tryGetInt("16.0.0", address));
    EXPECT_EQ(address, 42u);
    EXPECT_TRUE(individual.tryGetInt("1.1.5", address));
    EXPECT_EQ(address, 0x1105u);
}
