/*
 * Checks Base32 coding in both directions and the refusal of malformed text. Known pairs pin down
 * characters and padding, random data of each length up to 40 bytes goes through encode and decode
 * and must come back unchanged, and the texts in a list of bad ones must raise
 * InvalidBase32CharacterException. The last test checks the names, codes and base classes of the
 * algorithm exceptions.
 */
#include "algorithm/AlgorithmException.h"
#include "algorithm/Base32.h"

#include "support/ExceptionRows.h"
#include "support/OctetStrings.h"
#include "support/RandomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tarvo::algorithm;
using tarvo::test::textOctets;

namespace {

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(Base32Test, PaddedGroupsBothWays)
{
    // 1 to 5 bytes fill one group of 8 characters; a sixth begins the next.
    const struct
    {
        const char* data;
        const char* text;
        // Five bits go into a character: the 8 bits of "f" (0x66) split into 01100 and 11000, the
        // second filled up with zeros, which are M and Y, and 6 places are left to pad.
        std::size_t padding;
    } cases[] = {
        {"", "", 0},
        {"f", "MY======", 6},
        {"fo", "MZXQ====", 4},
        {"foo", "MZXW6===", 3},
        {"foob", "MZXW6YQ=", 1},
        {"fooba", "MZXW6YTB", 0},
        {"foobar", "MZXW6YTBOI======", 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.data);
        const std::vector<std::uint8_t> text = Base32::encode(textOctets(c.data));
        EXPECT_EQ(textOf(text), c.text);
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '=')), c.padding);
        EXPECT_EQ(textOf(Base32::decode(textOctets(c.text))), c.data);
    }
}

TEST(Base32Test, EveryByteValueAndLengthRoundTrips)
{
    std::mt19937 random(52);
    for (std::size_t length = 0; length <= 40; ++length)
    {
        std::vector<std::uint8_t> data(length);
        tarvo::test::fillRandom(data, random);
        const std::vector<std::uint8_t> text = Base32::encode(data);
        // Groups are rounded up: 6 bytes give (6 + 4) / 5 = 2 groups and 16 characters, 0 bytes
        // give none.
        EXPECT_EQ(text.size(), (length + 4) / 5 * 8);
        EXPECT_EQ(Base32::decode(text), data) << length;
    }
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Base32::decode(Base32::encode(all)), all);
}

TEST(Base32Test, DecodeRefusesWhatNoEncodingGives)
{
    // Whole bytes leave 6, 4, 3, 1 or 0 characters of padding, so 2, 5 and 7 cannot occur, and '='
    // may stand only at the end of the last group.
    const struct
    {
        const char* why;
        // A std::string keeps the row with the NUL at its full 8 characters, where a plain pointer
        // would end at the NUL.
        std::string text;
    } cases[] = {
        {"lower case", "mzxw6ytb"},
        {"digit 0", "MZXW0YTB"},
        {"digit 1", "MZXW1YTB"},
        {"digit 8", "MZXW8YTB"},
        {"digit 9", "MZXW9YTB"},
        {"other character", "MZXW-YTB"},
        {"NUL", std::string("MZXW\0YTB", 8)},
        {"7 characters", "MZXW6YT"},
        {"9 characters", "MZXW6YTBO"},
        {"a single character", "M"},
        {"'=' inside a group", "MZ=W6YTB"},
        {"'=' in an earlier group", "MY======MZXW6YTB"},
        {"2 padding characters", "MZXW6Y=="},
        {"5 padding characters", "MZX====="},
        {"7 padding characters", "M======="},
        {"a group of padding", "MZXW6YTB========"},
        {"padding before the last character", "MZXW6==B"},
    };
    for (const auto& c : cases)
    {
        // Caught by hand to check code and text as well; ADD_FAILURE lets the remaining rows run.
        try
        {
            Base32::decode(textOctets(c.text));
            ADD_FAILURE() << c.why << ": decoded";
        }
        catch (const InvalidBase32CharacterException& e)
        {
            EXPECT_EQ(e.code(), 0x100001) << c.why;
            EXPECT_EQ(e.displayText(), "Base32 exception") << c.why;
        }
    }
}

TEST(AlgorithmExceptionTest, NamesCodesAndBases)
{
    using tarvo::test::exceptionRow;
    const tarvo::test::ExceptionRow rows[] = {
        exceptionRow<AlgorithmException, Poco::Exception>("tarvoAlgorithm exception", 0),
        exceptionRow<InvalidBase32CharacterException, AlgorithmException>("Base32 exception", 0x100001),
    };
    for (const auto& row : rows)
        tarvo::test::expectExceptionRow(row);
}
