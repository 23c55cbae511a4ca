/*
 * Checks the text helpers for number parsing, prefix and suffix tests, hex decoding, splitting and
 * Latin-1 conversion. Most tests run a table of inputs and expected results through one or two
 * functions and name the failing input in the message. Many rows pin lenient handling of odd
 * input, which callers may rely on.
 */
#include "utility/TextUtilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace tarvo::utility;

TEST(TextUtilities, ParseUIntDetectsBaseAndIgnoresTrailingText)
{
    // The prefix picks the base: "0x1F" is 16 + 15 = 31 and "010" is octal 8. A minus sign wraps
    // around as in strtoull, so "-1" gives the largest value, 2^64 - 1, the same as the last row.
    const std::vector<std::pair<std::string, unsigned long long>> cases{
        {"42", 42},
        {"  42 apples", 42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"010", 8},
        {"0", 0},
        {"+7", 7},
        {"-1", std::numeric_limits<unsigned long long>::max()},
        {"18446744073709551615", std::numeric_limits<unsigned long long>::max()},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(parseUInt(text), expected) << "text '" << text << "'";
        EXPECT_EQ(parseUInt64(text), expected) << "text '" << text << "'";
    }
}

TEST(TextUtilities, ParseUIntErrorsCarryTheStandardMessages)
{
    struct Case
    {
        std::string text;
        bool outOfRange;
    };
    // The last text is 2^64, one more than the largest value; the others contain no digits where
    // the number should start.
    for (const Case& c : {Case{"", false}, Case{"abc", false}, Case{" x1", false}, Case{"18446744073709551616", true}})
    {
        try
        {
            parseUInt(c.text);
            ADD_FAILURE() << "no exception for '" << c.text << "'";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_TRUE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), "stoul");
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_FALSE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), "stoul");
        }
        try
        {
            parseUInt64(c.text);
            ADD_FAILURE() << "no exception for '" << c.text << "'";
        }
        catch (const std::logic_error& e)
        {
            EXPECT_STREQ(e.what(), "stoull");
        }
    }
}

TEST(TextUtilities, BeginsAndEndsWith)
{
    struct Case
    {
        std::string text;
        std::string part;
        bool begins;
        bool ends;
    };
    // An empty part matches at both ends, even in an empty text, and a part longer than the text
    // never matches.
    const std::vector<Case> cases{
        {"knx.ip.routing", "knx.", true, false},
        {"knx.ip.routing", "routing", false, true},
        {"abc", "", true, true},
        {"", "", true, true},
        {"ab", "abc", false, false},
        {"abc", "abc", true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(beginsWith(c.text, c.part), c.begins) << c.text << " / " << c.part;
        EXPECT_EQ(endsWith(c.text, c.part), c.ends) << c.text << " / " << c.part;
    }
}

TEST(TextUtilities, Hex2BytesIsLenient)
{
    // Two characters make one byte, and a single one left over stands alone, so "ABC" gives AB and
    // 0C. Within a pair, parsing stops at the first character that is not a hex digit: "1z" gives
    // 01 and "zz" gives 00. "-1" is read as a negative number and cut to FF.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases{
        {"", {}},
        {"00FF7a", {0x00, 0xFF, 0x7A}},
        {"ABC", {0xAB, 0x0C}},
        {" 5", {0x05}},
        {"zz12", {0x00, 0x12}},
        {"1z", {0x01}},
        {"-1", {0xFF}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(hex2bytes(text), expected) << "text '" << text << "'";
}

TEST(TextUtilities, SplitKeepsEmptyTexts)
{
    // Each character of the second text is a separator by itself. The result has one part more
    // than there are separators, so "a,,b;c" with three gives four parts and an empty text gives
    // one.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::vector<std::string>>> cases{
        {{"a,b", ","}, {"a", "b"}},
        {{",", ","}, {"", ""}},
        {{"", ","}, {""}},
        {{"a,,b;c", ",;"}, {"a", "", "b", "c"}},
        {{",a,", ","}, {"", "a", ""}},
        {{"abc", ","}, {"abc"}},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(split(input.first, input.second), expected) << "text '" << input.first << "'";
}

TEST(TextUtilities, Latin1AndUtf8)
{
    // E9 becomes two bytes: its top two bits give C3, its low six bits give A9.
    EXPECT_EQ(tarvo::utility::latin1ToUtf8("A\xE9z"), "A\xC3\xA9z");
    EXPECT_EQ(tarvo::utility::latin1ToUtf8(""), "");
    EXPECT_EQ(tarvo::utility::utf8ToLatin1("A\xC3\xA9z"), "A\xE9z");
    // Three bytes form one character, so a single question mark replaces them.
    EXPECT_EQ(tarvo::utility::utf8ToLatin1("\xE2\x82\xAC"), "?"); // the euro sign is not Latin-1
}
