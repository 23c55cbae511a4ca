/*
 * Checks how octets are recognised as KNXnet/IP datagrams, working upward from the single header.
 * The first test pins the verdict on a header at an offset, the second which version octets a rule
 * lets through, the third how a buffer is walked piece by piece, and the last whether a buffer is
 * exactly one datagram. The tests share one ten-octet sample and a version list holding just 0x10;
 * inputs are made by cutting, joining or altering that sample or by spelling out the octets.
 */
#include "utility/KnxNetIpFraming.h"

#include "support/OctetStrings.h"

#include <gtest/gtest.h>

#include <vector>

namespace knxnetip_framing_test {

using tarvo::utility::KnxNetIpFraming;
using tarvo::test::concat;
using Bytes = std::vector<std::uint8_t>;
using Header = KnxNetIpFraming::Header;
using Kind = KnxNetIpFraming::Kind;
using Versions = KnxNetIpFraming::Versions;

namespace {

// Octets 4 and 5 hold the total length, high octet first: 0x000A is 10, the size of this array.
// The piece bounds expected further down rest on that size, so a longer or shorter sample needs a
// new length field and new bounds.
const Bytes Ack{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00};
const std::vector<std::uint8_t> Accepted{0x10};

} // namespace

TEST(KnxNetIpFraming, HeaderNamesTheFirstRuleItBreaks)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        std::size_t at;
        Header expected;
    };
    // Apart from the short inputs, a refused case breaks one rule and keeps the others, so the
    // verdict has one possible cause. Offset 5 in ten octets leaves five, one fewer than a header.
    // Offset 11 lies beyond the size, where an unsigned 10 - 11 would wrap to a huge count, so a
    // bounds test resting on that subtraction alone would fail here. A total length of 6 is
    // accepted: a header with no body.
    const std::vector<Case> cases = {
        {"a header", Ack, 0, Header::Start},
        {"five octets", Bytes(Ack.begin(), Ack.begin() + 5), 0, Header::TooShort},
        {"an offset near the end", Ack, 5, Header::TooShort},
        {"an offset past the end", Ack, 11, Header::TooShort},
        {"header length 5", concat({{0x05}, Bytes(Ack.begin() + 1, Ack.end())}), 0, Header::HeaderLength},
        {"header length 7", concat({{0x07}, Bytes(Ack.begin() + 1, Ack.end())}), 0, Header::HeaderLength},
        {"version 0x20", {0x06, 0x20, 0x04, 0x21, 0x00, 0x0A}, 0, Header::Version},
        {"version 0x11", {0x06, 0x11, 0x04, 0x21, 0x00, 0x0A}, 0, Header::Version},
        {"total length 5", {0x06, 0x10, 0x04, 0x21, 0x00, 0x05}, 0, Header::TotalLength},
        {"total length 0", {0x06, 0x10, 0x04, 0x21, 0x00, 0x00}, 0, Header::TotalLength},
        {"total length 6", {0x06, 0x10, 0x04, 0x21, 0x00, 0x06}, 0, Header::Start},
        {"a header behind another octet", concat({{0x01}, Ack}), 1, Header::Start},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnxNetIpFraming::header(c.octets.data(), c.at, c.octets.size(), Versions(Accepted)), c.expected)
            << c.name;
    // The size claims ten octets, yet a null pointer has to be answered before an octet is read.
    EXPECT_EQ(KnxNetIpFraming::header(nullptr, 0, 10, Versions(Accepted)), Header::TooShort);
}

TEST(KnxNetIpFraming, VersionRules)
{
    // These lists are named and live to the end of the test, so the Versions built from them stay
    // usable whether they copy the list or refer to it.
    const std::vector<std::uint8_t> both{0x10, 0x20};
    const std::vector<std::uint8_t> none;
    struct Case
    {
        const char* name;
        Versions versions;
        std::vector<std::uint8_t> accepted;
        std::vector<std::uint8_t> refused;
    };
    const std::vector<Case> cases = {
        {"the list 0x10", Versions(Accepted), {0x10}, {0x11, 0x20, 0x00}},
        {"the list 0x10, 0x20", Versions(both), {0x10, 0x20}, {0x11, 0x21}},
        {"an empty list", Versions(none), {}, {0x10, 0x20}},
        {"versions 1.x", Versions::versionOne(), {0x10, 0x11, 0x1F}, {0x0F, 0x20, 0xFF}},
        {"any version", Versions::any(), {0x00, 0x10, 0x20, 0xFF}, {}},
    };
    for (const auto& c : cases)
    {
        // The cast to int makes a failure print a number; streamed as it is, a std::uint8_t would
        // come out as a character.
        for (std::uint8_t version : c.accepted)
            EXPECT_TRUE(c.versions.accepts(version)) << c.name << " " << int(version);
        for (std::uint8_t version : c.refused)
            EXPECT_FALSE(c.versions.accepts(version)) << c.name << " " << int(version);
    }
}

TEST(KnxNetIpFraming, OctetsFallIntoPiecesAsAStreamReaderCutsThem)
{
    struct Piece
    {
        Kind kind;
        std::size_t first;
        std::size_t last;
    };
    struct Case
    {
        const char* name;
        Bytes octets;
        std::vector<Piece> expected;
    };
    const Bytes huge{0x06, 0x10, 0x04, 0x20, 0xFF, 0xFF, 0x04, 0x01};
    // Bounds are half open: last is the offset just after the piece. Where seven stray octets
    // follow a datagram, offsets 10 and 11 still have at least six octets left and fail as
    // headers, so they are junk; from offset 12 just five are left, too few to judge, so 12 to 17
    // is undecided. A total length beyond the buffer, such as 0xFFFF with eight octets present,
    // gives a cut piece that ends with the buffer.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"one datagram", Ack, {{Kind::Datagram, 0, 10}}},
        {"two datagrams", concat({Ack, Ack}), {{Kind::Datagram, 0, 10}, {Kind::Datagram, 10, 20}}},
        {"a cut datagram", Bytes(Ack.begin(), Ack.begin() + 8), {{Kind::Cut, 0, 8}}},
        {"a total length past the octets", huge, {{Kind::Cut, 0, 8}}},
        {"fewer octets than a header", Bytes(Ack.begin(), Ack.begin() + 5), {{Kind::Undecided, 0, 5}}},
        {"junk, then a datagram", concat({{0x01, 0x02, 0x03}, Ack}), {{Kind::Junk, 0, 3}, {Kind::Datagram, 3, 13}}},
        {"a datagram, then junk", concat({Ack, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}}),
         {{Kind::Datagram, 0, 10}, {Kind::Junk, 10, 12}, {Kind::Undecided, 12, 17}}},
        // Three stray octets 06 10 04 and the header behind them make one header (service type
        // 0x0406, total length 0x1004) whose octets the reader then waits for.
        {"stray 06 10 04 in front of a datagram", concat({Ack, {0x06, 0x10, 0x04}, Ack}),
         {{Kind::Datagram, 0, 10}, {Kind::Cut, 10, 23}}},
        {"a total length of 0", concat({{0x06, 0x10, 0x04, 0x20, 0x00, 0x00}, Ack}),
         {{Kind::Junk, 0, 6}, {Kind::Datagram, 6, 16}}},
        {"another version", concat({{0x06, 0x20, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00}, Ack}),
         {{Kind::Junk, 0, 10}, {Kind::Datagram, 10, 20}}},
        {"header length 5", concat({{0x05, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00}, Ack}),
         {{Kind::Junk, 0, 10}, {Kind::Datagram, 10, 20}}},
    };
    for (const auto& c : cases)
    {
        std::vector<Piece> pieces;
        // Every step moves on, so the walk ends within the octets' number of steps.
        for (std::size_t at = 0, steps = 0; at < c.octets.size() && steps <= c.octets.size(); ++steps)
        {
            const KnxNetIpFraming::Piece piece =
                KnxNetIpFraming::next(c.octets.data(), at, c.octets.size(), Versions(Accepted));
            // A piece starts where the one before ended and is never empty, so together the pieces
            // cover the buffer without gaps or overlaps.
            ASSERT_EQ(piece.first, at) << c.name;
            ASSERT_GT(piece.last, piece.first) << c.name;
            pieces.push_back({piece.kind, piece.first, piece.last});
            at = piece.last;
        }
        // This check has to be fatal, because the loop below uses the number of pieces found to
        // index the expected ones.
        ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            EXPECT_EQ(pieces[i].kind, c.expected[i].kind) << c.name << ", piece " << i;
            EXPECT_EQ(pieces[i].first, c.expected[i].first) << c.name << ", piece " << i;
            EXPECT_EQ(pieces[i].last, c.expected[i].last) << c.name << ", piece " << i;
        }
    }
    // Asked at the very end of the octets, next gives an empty undecided piece. A caller that
    // loops until the kind changes would not advance here, so the walk above stops on the offset
    // instead.
    const KnxNetIpFraming::Piece end = KnxNetIpFraming::next(Ack.data(), Ack.size(), Ack.size(), Versions(Accepted));
    EXPECT_EQ(end.kind, Kind::Undecided);
    EXPECT_EQ(end.first, end.last);
}

TEST(KnxNetIpFraming, ADatagramTakenWholeIsExactlyOne)
{
    Bytes padded = concat({Ack, {0x00}});
    Bytes shortTotal = Ack;
    // The length field now says 9 while ten octets are present, which leaves one octet over.
    shortTotal[5] = 0x09;
    struct Case
    {
        const char* name;
        Bytes octets;
        bool expected;
    };
    // The answer is true where the header at offset 0 is valid and its total length equals the
    // size. The lone header passes because its length field says 6 and six octets are given.
    const std::vector<Case> cases = {
        {"one datagram", Ack, true},
        {"padded", padded, false},
        {"a total length below the size", shortTotal, false},
        {"cut", Bytes(Ack.begin(), Ack.begin() + 9), false},
        {"two datagrams", concat({Ack, Ack}), false},
        {"behind a stray octet", concat({{0x01}, Ack}), false},
        {"a header alone", {0x06, 0x10, 0x02, 0x08, 0x00, 0x06}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnxNetIpFraming::isDatagram(c.octets.data(), c.octets.size(), Versions(Accepted)), c.expected)
            << c.name;
}

} // namespace knxnetip_framing_test
