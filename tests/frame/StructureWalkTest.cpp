/*
 * Checks the walk over consecutive structures that each begin with an octet giving their own
 * length, that octet included. Visiting, skipping, picking one and testing minimum lengths are
 * tried on well-formed rows, on lengths too small to advance and on lengths that reach past the
 * end.
 */
#include "frame/FrameException.h"
#include "frame/StructureWalk.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The octets are taken by value so that the buffer can refer to them during the walk; the visitor
// stores copies, which outlive both.
std::vector<Bytes> walk(Bytes octets, std::size_t offset, std::size_t minimum = 2)
{
    std::vector<Bytes> seen;
    const Buffer frame(octets.data(), octets.size(), Buffer::Reference);
    StructureWalk::forEach(frame, offset, minimum, [&seen](const Buffer& s) { seen.push_back(s.getVector()); });
    return seen;
}

} // namespace

TEST(StructureWalk, VisitsEachStructureByItsLengthOctet)
{
    EXPECT_EQ(walk({0xAA, 0x02, 0x01, 0x03, 0x02, 0x09}, 1), (std::vector<Bytes>{{0x02, 0x01}, {0x03, 0x02, 0x09}}));
    // An offset equal to the size is an empty walk, not an error.
    EXPECT_TRUE(walk({0x02, 0x01}, 2).empty());
    EXPECT_TRUE(walk({}, 0).empty());

    Bytes octets{0x02, 0x01, 0x04, 0x02, 0x00, 0x00, 0x03};
    const Buffer frame(octets.data(), octets.size(), Buffer::Reference);
    // Structures start at 0, 2 and 6 with lengths 2, 4 and 3, so three skips end at 9, beyond the
    // seven octets. A fourth would have to read its length there and throws.
    EXPECT_EQ(StructureWalk::skip(frame, 0, 0), 0u);
    EXPECT_EQ(StructureWalk::skip(frame, 0, 2), 6u);
    EXPECT_EQ(StructureWalk::skip(frame, 0, 3), 9u); // only length octets must lie inside
    EXPECT_THROW(StructureWalk::skip(frame, 0, 4), OutOfBoundsException);
    EXPECT_EQ(StructureWalk::at(frame, 2).getVector(), (Bytes{0x04, 0x02, 0x00, 0x00}));
    EXPECT_THROW(StructureWalk::at(frame, 6), OutOfBoundsException);
    EXPECT_THROW(StructureWalk::at(frame, 7), OutOfBoundsException);
}

TEST(StructureWalk, ZeroLengthsAndLengthsPastTheEndStopTheWalk)
{
    std::vector<Bytes> seen;
    Bytes zero{0x02, 0x01, 0x00, 0x05};
    const Buffer frame(zero.data(), zero.size(), Buffer::Reference);
    // Even with a minimum of 0 a zero length is refused, since the walk could never move past it.
    // The structure before it has already been visited.
    EXPECT_THROW(StructureWalk::forEach(frame, 0, 0, [&seen](const Buffer& s) { seen.push_back(s.getVector()); }),
                 BufferTooSmallException);
    EXPECT_EQ(seen, (std::vector<Bytes>{{0x02, 0x01}}));

    EXPECT_THROW(walk({0x01, 0x02}, 0), BufferTooSmallException);
    EXPECT_NO_THROW(walk({0x01, 0x01}, 0, 1));
    EXPECT_THROW(walk({0x02, 0x01, 0x05, 0x01, 0x01}, 0), OutOfBoundsException); // cut last structure
    EXPECT_THROW(walk({0xFF}, 0), OutOfBoundsException);
}

TEST(StructureWalk, HoldsChecksEveryStructureAgainstItsMinimum)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"both", {0x03, 0, 0, 0x02, 0}, true},
        {"more behind", {0x03, 0, 0, 0x02, 0, 0xFF}, true},
        {"first too short", {0x02, 0, 0x02, 0}, false},
        {"second missing", {0x03, 0, 0}, false},
        {"second past the end", {0x03, 0, 0, 0x03, 0}, false},
        {"first past the end", {0x09, 0, 0}, false},
        {"zero length", {0x00, 0x02, 0}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
    {
        Bytes octets = c.octets;
        const Buffer frame(octets.data(), octets.size(), Buffer::Reference);
        // The list gives one minimum per expected structure, in order: at least 3 octets, then at
        // least 2. Octets behind the last one are not looked at.
        EXPECT_EQ(StructureWalk::holds(frame, 0, {3, 2}), c.holds) << c.name;
    }
}
