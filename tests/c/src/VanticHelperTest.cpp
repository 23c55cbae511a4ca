/*
 * Checks the buffer copies of VanticHelper: copyData with a size, copyData without one, and
 * copyString. The sized copies run over tables of rows, each on a buffer with guard bytes, and
 * compare both the requested part and the guard afterwards. Data that does not fit makes copyData
 * throw, whereas copyString cuts the text.
 */
#include "VanticHelper.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every buffer is filled with this byte first and carries guard bytes after its size, so
// that a byte written where it should not be shows up.
constexpr uint8_t Fill = 0xA5;
constexpr std::size_t GuardLength = 4;

struct CheckedCopyRow
{
    std::vector<uint8_t> data;
    uint32_t size;
    // False when data is longer than size: the copy must throw, and expected is then all zeros
    // because the buffer is cleared even so.
    bool fits;
    std::vector<uint8_t> expected; // the size bytes of the buffer afterwards
};

} // namespace

TEST(VanticHelperTest, CheckedCopyZeroesTheBufferAndRefusesDataThatDoesNotFit)
{
    const std::vector<CheckedCopyRow> rows{
        {{1, 2, 3}, 3, true, {1, 2, 3}},
        {{1, 2}, 4, true, {1, 2, 0, 0}},
        {{}, 3, true, {0, 0, 0}},
        {{}, 0, true, {}},
        {{1, 2, 3, 4}, 3, false, {0, 0, 0}},
        {{1}, 0, false, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.data.size() << " bytes into " << row.size);
        // For size 3 this is 7 bytes, of which the last 4 must still be 0xA5 afterwards.
        std::vector<uint8_t> buffer(row.size + GuardLength, Fill);
        if (row.fits)
        {
            EXPECT_NO_THROW(VanticHelper::copyData(row.data, buffer.data(), row.size));
        }
        else
        {
            try
            {
                VanticHelper::copyData(row.data, buffer.data(), row.size);
                // Reached only if nothing was thrown; without it a missing refusal could pass
                // unnoticed.
                ADD_FAILURE() << "copied data that does not fit";
            }
            catch (const tarvo::access::AccessPortException& e)
            {
                EXPECT_EQ(e.code(), 6);
                EXPECT_EQ(e.displayText(), "tarvoAccess exception: The specified buffer is too small to hold the data");
            }
        }
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + row.size), row.expected);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + row.size, buffer.end()),
                  std::vector<uint8_t>(GuardLength, Fill));
    }
}

TEST(VanticHelperTest, UncheckedCopyWritesTheDataOnly)
{
    // This overload is given no size, so it cannot zero the rest: bytes 3 to 5 keep the fill.
    std::vector<uint8_t> buffer(6, Fill);
    VanticHelper::copyData({7, 8, 9}, buffer.data());
    EXPECT_EQ(buffer, (std::vector<uint8_t>{7, 8, 9, Fill, Fill, Fill}));
    VanticHelper::copyData({}, buffer.data());
    EXPECT_EQ(buffer[0], 7);
}

TEST(VanticHelperTest, StringCopyCutsToTheSizeAndEndsWithNul)
{
    // Size 3 leaves room for "ab" and the NUL, size 4 for the whole text. With size 0 not even the
    // NUL is written, which the guard bytes prove.
    const struct
    {
        std::string text;
        uint32_t size;
        std::string expected; // the size bytes of the buffer afterwards
    } rows[]{
        {"abc", 0, ""},
        {"abc", 1, std::string(1, '\0')},
        {"abc", 3, std::string("ab\0", 3)},
        {"abc", 4, std::string("abc\0", 4)},
        {"abc", 8, std::string("abc\0\0\0\0\0", 8)},
        {"", 3, std::string(3, '\0')},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" into " << row.size);
        std::string buffer(row.size + GuardLength, static_cast<char>(Fill));
        VanticHelper::copyString(row.text, buffer.data(), row.size);
        EXPECT_EQ(buffer.substr(0, row.size), row.expected);
        EXPECT_EQ(buffer.substr(row.size), std::string(GuardLength, static_cast<char>(Fill)));
    }
}
