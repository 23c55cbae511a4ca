/*
 * Pins the exact texts that LoggerFormatter makes of values for log lines, and the way back from
 * hexadecimal text to octets. Tables of inputs and expected strings cover dynamic values under the
 * hex and decimal flags, then plain arrays and vectors. The parsing tests cover accepted tokens,
 * the round trip through toHex, and refused tokens.
 */
#include "utility/LoggerFormatter.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using tarvo::utility::LoggerFormatter;
using Poco::Dynamic::Var;
using Bytes = std::vector<uint8_t>;

namespace {

enum class Unrenderable
{
    A
};

} // namespace

TEST(LoggerFormatterRendering, ToStringOfDynamicValuesPerTypeAndFlags)
{
    struct Case
    {
        Var value;
        bool hex;
        bool decimal;
        std::string expected;
    };
    // The flags matter for the unsigned types of 8, 16 and 32 bits: both give "decimal = hex", one
    // gives that form alone, and with neither the uint8_t 255 gives an empty text. Hex digits are
    // padded to the width of the type, so 0x1A2 as uint16_t reads 0x01A2. In a list of octet lists
    // ", " parts the inner lists, and an empty one leaves nothing between two separators.
    const std::vector<Case> cases{
        {Var(), true, true, "is empty"},
        {Var(true), true, true, "true"},
        {Var(false), false, false, "false"},
        {Var(static_cast<uint8_t>(10)), true, true, "10 = 0x0A"},
        {Var(static_cast<uint8_t>(255)), false, true, "255"},
        {Var(static_cast<uint8_t>(255)), true, false, "0xFF"},
        {Var(static_cast<uint8_t>(255)), false, false, ""},
        {Var(static_cast<uint16_t>(0x1A2)), true, true, "418 = 0x01A2"},
        {Var(static_cast<uint32_t>(1)), true, true, "1 = 0x00000001"},
        {Var(static_cast<uint32_t>(0xDEADBEEF)), true, false, "0xDEADBEEF"},
        // Wider and signed integers render in decimal whatever the flags.
        {Var(static_cast<uint64_t>(0x100000000ULL)), true, true, "4294967296"},
        {Var(static_cast<int32_t>(-5)), true, true, "-5"},
        {Var(std::string("text")), true, true, "text"},
        // Lists render the same whatever the flags.
        {Var(Bytes{0x01, 0xAB}), false, false, "01 AB"},
        {Var(std::vector<uint16_t>{0x1, 0xBEEF}), false, true, "0001 BEEF"},
        {Var(std::vector<int32_t>{-1, 0, 7}), true, false, "-1 0 7"},
        {Var(std::vector<Bytes>{{0x01}, {}, {0x02, 0x03}}), true, true, "01, , 02 03"},
        // A type the dynamic value cannot convert renders as "?" instead of throwing.
        {Var(Unrenderable::A), true, true, "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggerFormatter::toString(c.value, c.hex, c.decimal), c.expected)
            << "expected '" << c.expected << "' hex " << c.hex << " decimal " << c.decimal;

    // The timestamp holds the current time, so its text differs from run to run and can only be
    // checked for being there.
    EXPECT_FALSE(LoggerFormatter::toString(Var(Poco::Timestamp()), true, true).empty());
}

TEST(LoggerFormatterRendering, HexAndDecimalLists)
{
    const uint8_t raw[] = {0x00, 0x7F, 0xFF};
    EXPECT_EQ(LoggerFormatter::toHex(raw, 3), "00 7F FF");
    EXPECT_EQ(LoggerFormatter::toHex(raw, 1), "00");
    EXPECT_EQ(LoggerFormatter::toHex(raw, 0), "");
    EXPECT_EQ(LoggerFormatter::toHex(Bytes{}), "");
    EXPECT_EQ(LoggerFormatter::toHex(std::vector<Bytes>{}), "");
    EXPECT_EQ(LoggerFormatter::toHex(std::vector<uint16_t>{}), "");

    const uint16_t words[] = {0xABCD, 0x0001};
    EXPECT_EQ(LoggerFormatter::toHex(words, 2), "ABCD 0001");

    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would not have type int.
    const int values[] = {-2147483647 - 1, 42};
    EXPECT_EQ(LoggerFormatter::toString(values, 2), "-2147483648 42");
    EXPECT_EQ(LoggerFormatter::toString(std::vector<int32_t>{}), "");
}

TEST(LoggerFormatterRendering, ParseHexReadsTokens)
{
    // Tokens are parted by blanks, not by tabs: "\t5" stays one token and reads as 5, while a
    // leading blank is refused in the next test. An empty text has no token at all and gives no
    // octets.
    const std::vector<std::pair<std::string, Bytes>> cases{
        {"", {}},
        {"00 7F FF", {0x00, 0x7F, 0xFF}},
        {"a b", {0x0A, 0x0B}},
        {"0x1f 0XaB", {0x1F, 0xAB}},
        // A token of three digits keeps its lowest 8 bits.
        {"123", {0x23}},
        {"\t5", {0x05}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LoggerFormatter::parseHex(text), expected) << "text '" << text << "'";

    for (const Bytes& bytes : {Bytes{}, Bytes{0x00}, Bytes{0x01, 0x80, 0xFE, 0xFF}})
        EXPECT_EQ(LoggerFormatter::parseHex(LoggerFormatter::toHex(bytes)), bytes);
}

TEST(LoggerFormatterRendering, ParseHexRejectsBadTokensWithoutEchoingThem)
{
    // Empty tokens come from doubled, leading or trailing blanks.
    for (const std::string text : {"zz", "01  02", " 01", "01 ", "0x", "12g", "1 secret"})
    {
        try
        {
            LoggerFormatter::parseHex(text);
            // Reached when parseHex returns normally. The failure is not fatal, so the remaining
            // texts are still tried.
            ADD_FAILURE() << "no exception for '" << text << "'";
        }
        catch (const Poco::SyntaxException& e)
        {
            // The whole message is compared, so a message that quoted the refused token would fail
            // here.
            EXPECT_EQ(e.message(), "Not a valid hexadecimal integer") << "text '" << text << "'";
        }
    }
}
