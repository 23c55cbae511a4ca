/*
 * Checks the text that HexDump makes of octet sequences: which octets appear in hexadecimal, which
 * are masked one by one and which are replaced by the count of a hidden run. Small builders nest
 * an APDU in a cEMI message, a connection header and a datagram, and further helpers cut the
 * result or change single octets. The expected text is either spelled out or assembled by shown
 * and hiddenFrom from offsets, so an offset has to follow the nesting. The constants at namespace
 * scope build on one another, so their order in the file matters.
 */
#include "utility/HexDump.h"

#include "support/OctetStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hex_dump_test {

using tarvo::utility::HexDump;
using tarvo::test::concat;
using Bytes = std::vector<std::uint8_t>;
using Range = HexDump::Range;
using Versions = HexDump::Versions;

namespace {

Bytes head(Bytes bytes, std::size_t size)
{
    // A size above the current one would append zeros instead of failing, so callers must pass a
    // length inside the sequence. The parameter is a copy, which leaves the shared constants
    // untouched.
    bytes.resize(size);
    return bytes;
}

Bytes with(Bytes bytes, std::size_t at, std::uint8_t value)
{
    // The checked access throws for an offset outside the sequence, so a mistyped offset fails the
    // test instead of writing past the end. Only the copy changes, which lets calls be nested to
    // alter two octets, as the total length cases do.
    bytes.at(at) = value;
    return bytes;
}

/// A cEMI message of the code (no additional information unless given) with the APDU.
Bytes ldata(std::uint8_t code, const Bytes& apdu, const Bytes& info = {})
{
    // Two octets, the additional information and seven more octets stand before the APDU, so it
    // starts at 9 plus the size of the information. The last of the seven is the APDU's size less
    // one: the 7 octets of the key write give 06, and the whole message has 16. An empty APDU
    // would wrap that octet to FF.
    return concat({{code, static_cast<std::uint8_t>(info.size())},
                 info,
                 {0xB0, 0x60, 0x11, 0x01, 0x11, 0x05, static_cast<std::uint8_t>(apdu.size() - 1)},
                 apdu});
}

Bytes ldataReq(const Bytes& apdu, const Bytes& info = {})
{
    return ldata(0x11, apdu, info);
}

/// A KNXnet/IP datagram of the service type: the header, then the body.
Bytes datagram(std::uint16_t serviceType, const Bytes& body)
{
    // The total counts the six header octets as well and is written high octet first. The key
    // write's request has 6 + 4 + 16 = 26 octets, so its header ends in 00 1A. Cases with a wrong
    // total length patch octets 4 and 5 afterwards.
    const std::size_t total = 6 + body.size();
    return concat({{0x06, 0x10, static_cast<std::uint8_t>(serviceType >> 8), static_cast<std::uint8_t>(serviceType),
                  static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
                 body});
}

/// A connection header of channel 1, sequence counter 0, then the cEMI message.
Bytes connected(const Bytes& cemi)
{
    // The first octet is the header's own length. Inside a datagram the message therefore starts
    // at 6 + 4 = 10, and an offset within the message grows by 10: the key at 12 is found at 22.
    return concat({{0x04, 0x01, 0x00, 0x00}, cemi});
}

/// The dump of the octets [from, end) of bytes with the octets of `keys` hidden one by one and
/// each range of `runs` hidden as its count: the cases name what is hidden as offsets into the
/// bytes, and this spells it out.
std::string shown(const Bytes& bytes, std::initializer_list<Range> keys, std::initializer_list<Range> runs = {},
                  std::size_t from = 0)
{
    std::string text;
    // The loop head has no increment because a run moves the position by many octets at once,
    // while an octet shown or masked moves it by one.
    for (std::size_t at = from; at < bytes.size();)
    {
        if (!text.empty())
            text += ' ';
        std::size_t runEnd = at;
        // Where several runs cover this position, the one reaching furthest wins. Clipping to the
        // size of the bytes lets a case name a run that goes beyond the end without inflating the
        // count.
        for (const Range& run : runs)
            if (run.first <= at && at < run.last)
                runEnd = std::max(runEnd, std::min(run.last, bytes.size()));
        // Runs are tried before keys, so an octet that lies in both is counted in the run and gets
        // no mask of its own.
        if (runEnd > at)
        {
            // The count starts at the current position and not at the start of the run. With 36
            // octets, the run {0, 36} and `from` 8, the text says 28 octets hidden.
            const std::size_t count = runEnd - at;
            // The wording has to match the dump to the letter, including the singular for a run of
            // one octet. Two runs that touch would still be printed as two counts.
            text += "(" + std::to_string(count) + (count == 1 ? " octet hidden)" : " octets hidden)");
            at = runEnd;
            continue;
        }
        bool secret = false;
        for (const Range& range : keys)
            secret = secret || (range.first <= at && at < range.last);
        // An octet in clear is rendered by the class under test itself, so these expectations lean
        // on the test of plain further down, which compares with literal text.
        text += secret ? HexDump::MaskedByte : HexDump::plain(&bytes[at], 1);
        ++at;
    }
    return text;
}

/// From `first` on everything hidden as one run.
std::string hiddenFrom(const Bytes& bytes, std::size_t first, std::initializer_list<Range> keys = {})
{
    // With `first` equal to the size the run is empty and nothing is hidden. With `first` 0 only
    // the size of the bytes matters, which is why some cases pass the unmodified sequence as the
    // source of their expected text.
    return shown(bytes, keys, {{first, bytes.size()}});
}

// One row of a table: the name is printed when the row fails, the octets go to the dump, and the
// expected text is computed while the table is built, before any row is checked.
struct Case
{
    const char* name;
    Bytes octets;
    std::string expected;
};

// The sixteen values differ from one another and rise by one, so a mask that starts or ends an
// octet off shows up in the failure message as a recognisable value.
const Bytes Fdsk{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
const Bytes KeyWrite = ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78}); // key at 12..15
/// The tunnelling request of the key write: its key at octets 22..25.
const Bytes KeyWriteRequest = datagram(0x0420, connected(KeyWrite));
const Bytes Ack = datagram(0x0421, {0x04, 0x01, 0x00, 0x00});
/// A group value indication, no key.
const Bytes GroupIndication =
    datagram(0x0420, connected({0x29, 0x00, 0xBC, 0xE0, 0x11, 0x14, 0x0A, 0x03, 0x01, 0x00, 0x81}));
/// A key write inside an authentication-only S-A_Data: key at 31..34, authentication code at 35..38.
const Bytes SecureKeyWrite = datagram(0x0420, connected(ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01,
                                                                  0x12, 0x34, 0x56, 0x78, 0xC1, 0xC2, 0xC3, 0xC4})));
/// M_FuncPropCommand.req of the security object's FDSK property: 00 02 and the FDSK behind the
/// 5-octet header.
const Bytes FdskCommand = concat({{0xF8, 0x00, 0x11, 0x01, 0xC9, 0x00, 0x02}, Fdsk});
// The protocol versions the reader is taken to accept, compared with the second octet of a
// datagram. The builder writes 10 there, and the cases that patch it to 20 rely on that value
// being absent here.
const std::vector<std::uint8_t> Accepted{0x10};

// Leaves out the extent, so the octets are treated as a whole message whose lengths have to add
// up. Tests of a message's head call the class directly and pass Extent::Head.
std::string cemi(const Bytes& octets)
{
    return HexDump::cemi(octets.data(), octets.size());
}

std::string datagramOf(const Bytes& octets)
{
    return HexDump::datagram(octets.data(), octets.size(), Versions(Accepted));
}

} // namespace

TEST(HexDump, PlainRendersUpperCaseHexSeparatedByBlanks)
{
    const Bytes bytes = {0x00, 0x0A, 0xBC, 0xFF};
    EXPECT_EQ(HexDump::plain(bytes.data(), bytes.size()), "00 0A BC FF");
    EXPECT_EQ(HexDump::plain(bytes.data(), 1), "00");
    // A null pointer gives an empty text even with a size of 4, so the size alone must not lead to
    // a read. A size of zero with a valid pointer gives the same result.
    EXPECT_EQ(HexDump::plain(nullptr, 4), "");
    EXPECT_EQ(HexDump::plain(bytes.data(), 0), "");
    // The mask is as wide as the two digits of an octet, so masking octets one by one leaves the
    // position of the others in the text unchanged.
    EXPECT_EQ(HexDump::MaskedByte, "**");
}

TEST(HexDump, CemiHidesExactlyTheKeyMaterial)
{
    // The inner APDU starts behind the nine octets of the outer one, at 9 + 9 = 18, and its key
    // behind three more, at 21 to 24. The four octets C1 to C4 that follow must stay visible.
    const Bytes secure = ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xC1,
                                   0xC2, 0xC3, 0xC4});
    // The APDU has 2 + 6 + 5 octets before the sixteen of the key, and 77 behind them. That last
    // octet has to appear in clear, which shows that the mask ends with the key and not with the
    // message.
    const Bytes serial = ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                                   0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0x77});
    const Bytes info{0x03, 0x01, 0xFF};
    // Many rows come in pairs that differ in one octet, so that both sides of a decision are held:
    // object 00 11 against 00 12, property C9 against C8, item 01 against 02. The expected texts
    // are literals here, independent of the helper that spells out ranges. Changing octet 11 of
    // the S-A_Data from 08 to 10 turns the masked octets of the same positions into visible ones.
    const std::vector<Case> cases = {
        {"authorize request", ldataReq({0x43, 0xD1, 0x00, 0x12, 0x34, 0x56, 0x78}),
         "11 00 B0 60 11 01 11 05 06 43 D1 00 ** ** ** **"},
        {"key write", KeyWrite, "11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"key write behind additional information", ldataReq({0x43, 0xD3, 0x02, 0xAA, 0xBB, 0xCC, 0xDD}, info),
         "11 03 03 01 FF B0 60 11 01 11 05 06 43 D3 02 ** ** ** **"},
        {"key write behind two additional information entries",
         ldataReq({0x43, 0xD3, 0x02, 0xAA, 0xBB, 0xCC, 0xDD}, {0x03, 0x01, 0xFF, 0x06, 0x02, 0x0A, 0x0B}),
         "11 07 03 01 FF 06 02 0A 0B B0 60 11 01 11 05 06 43 D3 02 ** ** ** **"},
        {"authorize request cut short", ldataReq({0x43, 0xD1, 0x00, 0x12, 0x34}),
         "11 00 B0 60 11 01 11 05 04 43 D1 00 ** **"},
        {"FDSK write", ldataReq({0x41, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02, 0xA1, 0xA2, 0xA3}),
         "11 00 B0 60 11 01 11 05 0B 41 D4 00 11 00 10 C9 00 02 ** ** **"},
        {"OEM authorise", ldataReq({0x41, 0xD4, 0xC3, 0x88, 0x00, 0x10, 0x33, 0x00, 0x02, 0x01, 0x02}),
         "11 00 B0 60 11 01 11 05 0A 41 D4 C3 88 00 10 33 00 02 ** **"},
        {"OEM FDSK item", ldataReq({0x41, 0xD4, 0xC3, 0x88, 0x00, 0x10, 0x35, 0x00, 0x00, 0x01, 0x55, 0x66}),
         "11 00 B0 60 11 01 11 05 0B 41 D4 C3 88 00 10 35 00 00 01 ** **"},
        {"OEM serial number item", ldataReq({0x41, 0xD4, 0xC3, 0x88, 0x00, 0x10, 0x35, 0x00, 0x00, 0x02, 0x55, 0x66}),
         "11 00 B0 60 11 01 11 05 0B 41 D4 C3 88 00 10 35 00 00 02 55 66"},
        {"OEM production item read back", ldata(0x29, {0x41, 0xD6, 0xC3, 0x88, 0x00, 0x10, 0x35, 0x00, 0x00, 0x01, 0x55}),
         "29 00 B0 60 11 01 11 05 0A 41 D6 C3 88 00 10 35 00 ** ** **"},
        {"function property of another object", ldataReq({0x41, 0xD4, 0x00, 0x12, 0x00, 0x10, 0xC9, 0x00, 0x02, 0xA1}),
         "11 00 B0 60 11 01 11 05 09 41 D4 00 12 00 10 C9 00 02 A1"},
        {"FDSK state response", ldata(0x29, {0x41, 0xD6, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x00, 0x02, 0xA1}),
         "29 00 B0 60 11 01 11 05 0A 41 D6 00 11 00 10 C9 00 ** ** **"},
        {"FDSK state read", ldataReq({0x41, 0xD5, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02}),
         "11 00 B0 60 11 01 11 05 08 41 D5 00 11 00 10 C9 ** **"},
        {"basic function property 201", ldataReq({0x42, 0xC7, 0x05, 0xC9, 0x00, 0x02, 0xA1, 0xA2}),
         "11 00 B0 60 11 01 11 05 07 42 C7 05 C9 00 02 ** **"},
        {"basic function property state response 201", ldata(0x29, {0x42, 0xC9, 0x05, 0xC9, 0x00, 0xA1, 0xA2}),
         "29 00 B0 60 11 01 11 05 06 42 C9 05 C9 00 ** **"},
        {"basic function property state response 200", ldata(0x29, {0x42, 0xC9, 0x05, 0xC8, 0x00, 0xA1, 0xA2}),
         "29 00 B0 60 11 01 11 05 06 42 C9 05 C8 00 A1 A2"},
        {"property value of the security object",
         ldataReq({0x41, 0xCE, 0x00, 0x11, 0x00, 0x13, 0x38, 0x01, 0x00, 0x01, 0xA1, 0xA2}),
         "11 00 B0 60 11 01 11 05 0B 41 CE 00 11 00 13 38 01 00 01 ** **"},
        {"property value of another object",
         ldataReq({0x41, 0xCE, 0x00, 0x12, 0x00, 0x13, 0x38, 0x01, 0x00, 0x01, 0xA1, 0xA2}),
         "11 00 B0 60 11 01 11 05 0B 41 CE 00 12 00 13 38 01 00 01 A1 A2"},
        {"backbone key", serial,
         "11 00 B0 60 11 01 11 05 1D 03 ED 00 01 02 03 04 05 E0 00 17 0C 01 "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** 77"},
        {"serial number response of 28 octets", ldataReq(Bytes(serial.begin() + 9, serial.end() - 2)),
         "11 00 B0 60 11 01 11 05 1B 03 ED 00 01 02 03 04 05 E0 00 17 0C 01 B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE"},
        {"key write inside an authentication-only S-A_Data", secure,
         "11 00 B0 60 11 01 11 05 13 03 F1 08 00 00 00 00 00 09 03 D3 01 ** ** ** ** C1 C2 C3 C4"},
        {"key write inside an encrypted S-A_Data", with(secure, 11, 0x10),
         "11 00 B0 60 11 01 11 05 13 03 F1 10 00 00 00 00 00 09 03 D3 01 12 34 56 78 C1 C2 C3 C4"},
        {"authorize response", ldataReq({0x43, 0xD2, 0x01}), "11 00 B0 60 11 01 11 05 02 43 D2 01"},
        {"group value write", ldataReq({0x00, 0x81}), "11 00 B0 60 11 01 11 05 01 00 81"},
        {"transport control", ldataReq({0x80}), "11 00 B0 60 11 01 11 05 00 80"},
        {"key write as a confirmation", with(KeyWrite, 0, 0x2E), "2E 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"key write of the local transport layer", with(KeyWrite, 0, 0x41),
         "41 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"one octet", {0x11}, "11"},
    };
    // The expectation does not stop the loop, so a single run reports every failing row, and the
    // name tells which one it was.
    for (const auto& c : cases)
        EXPECT_EQ(cemi(c.octets), c.expected) << c.name;
    EXPECT_EQ(HexDump::cemi(nullptr, 3), "");
}

TEST(HexDump, CemiOfLocalDeviceManagementHidesTheSecurityObjectsData)
{
    // The confirmation has one octet more than the command between the property and the data, so
    // its mask starts at 6 where that of the command starts at 5.
    const Bytes echo = concat({{0xFA, 0x00, 0x11, 0x01, 0xC9, 0x00, 0x00, 0x02}, Fdsk});
    const Bytes propertyWrite = concat({{0xF6, 0x00, 0x11, 0x01, 0x38, 0x10, 0x01}, Fdsk});
    // Where only the message code differs, the expected text is made from the original octets and
    // its first two characters are then replaced. This works because octet 0 is never masked in
    // these rows. The rows for another object change octet 2 and expect the text of plain; the
    // temporary whose data they pass lives until the initialiser ends, and its size equals that of
    // the original.
    const std::vector<Case> cases = {
        {"M_FuncPropCommand.req with the FDSK", FdskCommand, shown(FdskCommand, {{5, FdskCommand.size()}})},
        {"M_FuncPropStateRead.req", with(FdskCommand, 0, 0xF9), shown(FdskCommand, {{5, FdskCommand.size()}}).replace(0, 2, "F9")},
        {"its confirmation echoing the FDSK", echo, shown(echo, {{6, echo.size()}})},
        {"M_PropWrite.req to the security object", propertyWrite, shown(propertyWrite, {{7, propertyWrite.size()}})},
        {"M_PropRead.con of the security object", with(propertyWrite, 0, 0xFB),
         shown(propertyWrite, {{7, propertyWrite.size()}}).replace(0, 2, "FB")},
        {"M_PropInfo.ind of the security object", with(propertyWrite, 0, 0xF7),
         shown(propertyWrite, {{7, propertyWrite.size()}}).replace(0, 2, "F7")},
        {"M_PropWrite.con of the security object", {0xF5, 0x00, 0x11, 0x01, 0x38, 0x10, 0x01},
         "F5 00 11 01 38 10 01"},
        {"M_PropWrite.req to another object", with(propertyWrite, 2, 0x0B),
         HexDump::plain(with(propertyWrite, 2, 0x0B).data(), propertyWrite.size())},
        {"M_FuncPropCommand.req to another object", with(FdskCommand, 2, 0x12),
         HexDump::plain(with(FdskCommand, 2, 0x12).data(), FdskCommand.size())},
        {"M_PropRead.req", {0xFC, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01}, "FC 00 00 01 38 10 01"},
        {"M_FuncPropCommand.req shorter than its header", {0xF8, 0x00, 0x11}, "F8 (2 octets hidden)"},
        {"M_Reset.req", {0xF1}, "F1"},
        {"M_Reset.ind with an octet more", {0xF0, 0x00}, "F0 (1 octet hidden)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cemi(c.octets), c.expected) << c.name;
}

// Octets whose lengths contradict each other cannot be placed, so a key might lie anywhere in
// them. The rows pin the offset up to which the dump still shows what it has read: 0 for an
// unknown code, 2 behind the information length, 9 behind the link header.
TEST(HexDump, CemiThatDoesNotAddUpIsHiddenFromWhereItStopsFitting)
{
    const std::size_t tpdu = 9; // behind the link header of a message without additional information
    const Bytes rawCarried = with(KeyWrite, 0, 0x2D);
    // A bus frame follows the two leading octets, with the key at 11 to 14 and the checksum at 15.
    // The checksum is the inverted exclusive-or of octets 2 to 14: these combine to 4B, whose
    // inverse is B4. Changing any octet of the frame needs a new checksum, or the row falls into
    // the hidden case.
    const Bytes busmonitor{0x2B, 0x00, 0xB0, 0x11, 0x01, 0x11, 0x05, 0x66, 0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xB4};
    // Three octets of information move the frame, so the key lies at 14 to 17 here. The first two
    // octets of the plain version are left out because this one brings its own code and length.
    const Bytes busmonitorWithInfo = concat({{0x2B, 0x03, 0x03, 0x01, 0x00}, Bytes(busmonitor.begin() + 2, busmonitor.end())});
    // The extended frame carries one octet more before its APDU than the standard one, which puts
    // the key at 12 to 15. The checksum follows the same rule: octets 2 to 15 combine to 6B, and
    // the inverse is 94.
    const Bytes extendedRaw{0x10, 0x00, 0x10, 0xE0, 0x11, 0x01, 0x11, 0x05, 0x06,
                            0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0x94};
    // The entry that runs past its length claims five octets, 03 05, where only one is left of the
    // three announced. The lengths 05 and 10 miss the true 06 on either side, and both hide from
    // the same place as a surplus octet does.
    const std::vector<Case> cases = {
        {"a message code the dump does not know", with(KeyWrite, 0, 0x00), hiddenFrom(KeyWrite, 0)},
        {"a connection header read one octet short: the message starts at its length octet",
         Bytes(KeyWrite.begin() + 1, KeyWrite.end()), hiddenFrom(Bytes(KeyWrite.begin() + 1, KeyWrite.end()), 0)},
        {"additional information length 2", with(KeyWrite, 1, 0x02), hiddenFrom(with(KeyWrite, 1, 0x02), 2)},
        {"additional information length FF", with(KeyWrite, 1, 0xFF), hiddenFrom(with(KeyWrite, 1, 0xFF), 2)},
        {"additional information whose entry runs past its length",
         ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78}, {0x03, 0x05, 0xFF}),
         hiddenFrom(ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78}, {0x03, 0x05, 0xFF}), 2)},
        {"a length below the TPDU", with(KeyWrite, 8, 0x05), hiddenFrom(with(KeyWrite, 8, 0x05), tpdu)},
        {"a length above the TPDU", with(KeyWrite, 8, 0x10), hiddenFrom(with(KeyWrite, 8, 0x10), tpdu)},
        {"an octet behind the TPDU", concat({KeyWrite, {0x00}}), hiddenFrom(concat({KeyWrite, {0x00}}), tpdu)},
        {"a link header cut short", head(KeyWrite, 6), hiddenFrom(head(KeyWrite, 6), 2)},
        {"an L_Raw.ind carrying the request as it was sent", rawCarried, hiddenFrom(rawCarried, 8)},
        {"an L_Busmon.ind of the request's frame", busmonitor, shown(busmonitor, {{11, 15}})},
        {"the same behind busmonitor information", busmonitorWithInfo, shown(busmonitorWithInfo, {{14, 18}})},
        {"an L_Busmon.ind without the checksum", head(busmonitor, 15), hiddenFrom(head(busmonitor, 15), 8)},
        {"an L_Busmon.ind whose checksum does not fit", with(busmonitor, 15, 0xB5),
         hiddenFrom(with(busmonitor, 15, 0xB5), 8)},
        {"an L_Raw.req of an extended frame", extendedRaw, shown(extendedRaw, {{12, 16}})},
        {"an acknowledgement", {0x2B, 0x00, 0xCC}, "2B 00 CC"},
        {"an acknowledgement and more", {0x2B, 0x00, 0xCC, 0x12}, "2B 00 CC (1 octet hidden)"},
        {"a poll frame", {0x2B, 0x00, 0xF0, 0x11, 0x01, 0x11, 0x05, 0x01}, "2B 00 (6 octets hidden)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cemi(c.octets), c.expected) << c.name;
}

// A head may end before its message does, so a missing rest is no contradiction and the key octets
// present are masked one by one. Surplus octets remain a contradiction: the last row is hidden
// from 9, as it is when taken whole.
TEST(HexDump, HeadsArePlacedAsFarAsTheyGo)
{
    const Bytes secure = ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xC1,
                                   0xC2, 0xC3, 0xC4}); // key at 21..24
    const Bytes serial = ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                                   0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}); // key at 22..37
    // The cuts are placed around the limits of the key: 25 ends right behind it, 23 leaves two
    // octets of it, and 22 of the serial-number response ends just before its first octet, where
    // there is nothing to mask.
    const std::vector<Case> cases = {
        {"S-A_Data ending behind the key", head(secure, 25), shown(head(secure, 25), {{21, 25}})},
        {"S-A_Data ending in the key", head(secure, 23), shown(head(secure, 23), {{21, 23}})},
        {"S-A_Data ending at its inner APDU", head(secure, 19), shown(head(secure, 19), {})},
        {"serial-number response ending in the key", head(serial, 30), shown(head(serial, 30), {{22, 30}})},
        {"serial-number response ending before the key", head(serial, 22), shown(head(serial, 22), {})},
        {"a whole key write", KeyWrite, shown(KeyWrite, {{12, 16}})},
        {"an FDSK command ending in the FDSK", head(FdskCommand, 12), shown(head(FdskCommand, 12), {{5, 12}})},
        {"additional information that goes on", head(ldataReq({0x00, 0x81}, {0x03, 0x05, 1, 2, 3, 4, 5}), 6),
         "11 07 03 05 01 02"},
        {"a head longer than its TPDU", concat({KeyWrite, {0x00}}), hiddenFrom(concat({KeyWrite, {0x00}}), 9)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDump::cemi(c.octets.data(), c.octets.size(), HexDump::Extent::Head), c.expected) << c.name;
    // Whole, the same octets do not add up.
    EXPECT_EQ(cemi(head(secure, 25)), hiddenFrom(head(secure, 25), 9));
    // The same cuts without Extent::Head are hidden from the TPDU on as one run, so the visible
    // octets in the rows above result from the extent and not from the octets themselves.
    EXPECT_EQ(cemi(head(serial, 30)), hiddenFrom(head(serial, 30), 9));
}

TEST(HexDump, VexoFramesHideTheClientKey)
{
    // The inner frame starts at 7, behind C0 and six octets, and its only item holds two octets of
    // key at 16 and 17. The last four octets, D1 to D4, are the code and stay visible.
    const Bytes wrapper{0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0xD1, 0xD2, 0xD3, 0xD4};
    // The item claims 8 octets of data, but only AA stands before the four octets of the code. The
    // item is therefore hidden from its own head on, octets 13 to 16, while the code remains in
    // clear.
    const Bytes cutByCode{0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x08, 0xAA, 0xD1, 0xD2, 0xD3, 0xD4};
    // Differs from the first wrapper in octet 7 alone, F1 in place of F0. What it holds is no
    // longer recognised, so all eleven octets between the wrapper's head and the code are hidden
    // as one run.
    const Bytes otherData{0xC0, 1, 2, 3, 4, 5, 6, 0xF1, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0xD1, 0xD2, 0xD3, 0xD4};
    // After F0 and the sub service come the first item and the number of items, then for each item
    // its number in two octets, a length and the data. In the first row item 54, 00 36, is masked
    // while its neighbours 53 and 55 are shown. An item whose data or head is cut cannot be split
    // into parts, so it is hidden together with its head.
    const std::vector<Case> cases = {
        {"SetServerItem.req with items 53, 54 and 55",
         {0xF0, 0x02, 0x00, 0x35, 0x00, 0x03, 0x00, 0x35, 0x01, 0x07, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0x00, 0x37, 0x01, 0x11},
         "F0 02 00 35 00 03 00 35 01 07 00 36 02 ** ** 00 37 01 11"},
        {"ServerItem.ind with two keys",
         {0xF0, 0xC2, 0x00, 0x36, 0x00, 0x02, 0x00, 0x36, 0x01, 0xAA, 0x00, 0x36, 0x02, 0xBB, 0xCC},
         "F0 C2 00 36 00 02 00 36 01 ** 00 36 02 ** **"},
        {"a key cut by the end", {0xF0, 0x81, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x10, 0xAA, 0xBB},
         "F0 81 00 36 00 01 (5 octets hidden)"},
        {"an item head cut by the end", {0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36}, "F0 02 00 36 00 01 (2 octets hidden)"},
        {"GetServerItem.res without items", {0xF0, 0x81, 0x00, 0x36, 0x00, 0x00, 0x00, 0x36, 0x01, 0xAA},
         "F0 81 00 36 00 00 00 36 01 AA"},
        {"GetServerItem.req", {0xF0, 0x01, 0x00, 0x36, 0x00, 0x01}, "F0 01 00 36 00 01"},
        {"an unknown sub service", {0xF0, 0x0E, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x01, 0xAA}, "F0 (9 octets hidden)"},
        {"a service frame cut short", {0xF0, 0x02, 0x00, 0x36, 0x00}, "F0 (4 octets hidden)"},
        {"host-security wrapper around a SetServerItem.req", wrapper, shown(wrapper, {{16, 18}})},
        {"a wrapper's key cut by the code", cutByCode, shown(cutByCode, {}, {{13, 17}})},
        {"a wrapper around other data", otherData, shown(otherData, {}, {{7, 18}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDump::masked(c.octets.data(), c.octets.size()), c.expected) << c.name;
}

TEST(HexDump, ADatagramShowsOnlyWhatItsServicePlaces)
{
    // The secret octets start at 9 + 9 = 18 of the message. A routing indication has no connection
    // header, so only the six octets of the datagram's header are added and the mask lies at 24 to
    // 26.
    const Bytes fdskWrite = ldataReq({0x41, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02, 0xA1, 0xA2, 0xA3});
    const Bytes hpai{0x08, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x0E, 0x57};
    const Bytes crd{0x04, 0x04, 0x11, 0xFA};
    const Bytes searchResponse = datagram(0x0202, concat({hpai, {0x04, 0x02, 0x02, 0x01}}));
    const Bytes connectResponse = datagram(0x0206, concat({{0x01, 0x00}, hpai, crd}));
    // The CRD begins at 6 + 2 + 8 = 16 and claims nine octets where four are left, so the dump
    // shows everything before it and hides from its length octet on.
    const Bytes badCrd = datagram(0x0206, concat({{0x01, 0x00}, hpai, {0x09, 0x04, 0x11, 0xFA}}));
    const Bytes featureResponse = datagram(0x0423, {0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x01});
    const Bytes managementFdsk = datagram(0x0310, connected(FdskCommand));
    const Bytes stateResponse = datagram(0x0208, {0x01, 0x00});
    // The first group holds what the service can place and therefore shows, apart from keys; the
    // second what it cannot. The search response with a key write as its body fails by one octet:
    // the message code 11 is read as a structure length of 17, and the body has 16.
    const std::vector<Case> cases = {
        {"tunnelling request", KeyWriteRequest, shown(KeyWriteRequest, {{22, 26}})},
        {"device configuration request", datagram(0x0310, connected(KeyWrite)),
         shown(datagram(0x0310, connected(KeyWrite)), {{22, 26}})},
        {"an FDSK command of local device management", managementFdsk, shown(managementFdsk, {{15, managementFdsk.size()}})},
        {"routing indication", datagram(0x0530, fdskWrite), shown(datagram(0x0530, fdskWrite), {{24, 27}})},
        {"routing system broadcast", datagram(0x0533, KeyWrite), shown(datagram(0x0533, KeyWrite), {{18, 22}})},
        {"tunnelling request of a group value", GroupIndication, HexDump::plain(GroupIndication.data(), GroupIndication.size())},
        {"tunnelling acknowledgement", Ack, HexDump::plain(Ack.data(), Ack.size())},
        {"search response", searchResponse, HexDump::plain(searchResponse.data(), searchResponse.size())},
        {"connect response", connectResponse, HexDump::plain(connectResponse.data(), connectResponse.size())},
        {"connection state response", stateResponse, HexDump::plain(stateResponse.data(), stateResponse.size())},
        {"feature response", featureResponse, HexDump::plain(featureResponse.data(), featureResponse.size())},
        {"header only", datagram(0x0420, {}), "06 10 04 20 00 06"},
        // What the service cannot place.
        {"a search response whose structure runs past its end", datagram(0x0202, KeyWrite),
         hiddenFrom(datagram(0x0202, KeyWrite), 6)},
        {"a connect response whose CRD runs past its end", badCrd, hiddenFrom(badCrd, 16)},
        {"an acknowledgement with an octet more", datagram(0x0421, {0x04, 0x01, 0x00, 0x00, 0x12}),
         hiddenFrom(datagram(0x0421, {0x04, 0x01, 0x00, 0x00, 0x12}), 10)},
        {"a connection state response with a key behind it", datagram(0x0208, concat({{0x01, 0x00}, KeyWrite})),
         hiddenFrom(datagram(0x0208, concat({{0x01, 0x00}, KeyWrite})), 8)},
        {"an unknown service", datagram(0x0999, connected(KeyWrite)), hiddenFrom(datagram(0x0999, connected(KeyWrite)), 6)},
        {"a secure wrapper", datagram(0x0950, KeyWriteRequest), hiddenFrom(datagram(0x0950, KeyWriteRequest), 6)},
        {"a connection header past the end", datagram(0x0420, {0x09, 0x01}), "06 10 04 20 00 08 (2 octets hidden)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datagramOf(c.octets), c.expected) << c.name;
}

TEST(HexDump, ADatagramAReaderRefusesIsHidden)
{
    // The datagrams of the odd peers: each carries the confirmation of the key write.
    const Bytes confirmation = with(KeyWrite, 0, 0x2E);
    const Bytes request = datagram(0x0420, connected(confirmation));
    // The header is taken as given while the total length is still computed correctly, so the
    // connection header is the only thing wrong in the rows that use this. The second parameter
    // shadows the function of the same name.
    const auto body = [&](const Bytes& connectionHeader, const Bytes& cemi) {
        return datagram(0x0420, concat({connectionHeader, cemi}));
    };
    const Bytes busmonitor{0x2B, 0x00, 0xB0, 0x11, 0x01, 0x11, 0x05, 0x66, 0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xB4};
    // A row hidden from 0 may pass the unpatched request as its source because only the count is
    // printed. Rows hidden from 6 need the patched octets, since the header is shown as received.
    // The faults in the message itself are ten octets further in than in the cEMI tests: the
    // information length at 11 hides from 12.
    const std::vector<Case> cases = {
        {"header length 05", with(request, 0, 0x05), hiddenFrom(request, 0)},
        {"header length 07", with(request, 0, 0x07), hiddenFrom(request, 0)},
        {"header length 00", with(request, 0, 0x00), hiddenFrom(request, 0)},
        {"header length FF", with(request, 0, 0xFF), hiddenFrom(request, 0)},
        {"a version the reader does not take", with(request, 1, 0x20), hiddenFrom(request, 0)},
        {"a total length below the header", with(with(request, 4, 0x00), 5, 0x04), hiddenFrom(request, 0)},
        {"total length FFFF", with(with(request, 4, 0xFF), 5, 0xFF), hiddenFrom(with(with(request, 4, 0xFF), 5, 0xFF), 6)},
        {"a total length short of the datagram", with(request, 5, 0x0A), hiddenFrom(with(request, 5, 0x0A), 6)},
        {"padded", concat({request, {0x00, 0x00}}), hiddenFrom(concat({request, {0x00, 0x00}}), 6)},
        {"cut", head(request, 25), hiddenFrom(head(request, 25), 6)},
        {"two datagrams in one", concat({Ack, request}), hiddenFrom(concat({Ack, request}), 6)},
        {"junk in front", concat({{0x01, 0x02, 0x03}, request}), hiddenFrom(concat({{0x01, 0x02, 0x03}, request}), 0)},
        {"connection header length 00", body({0x00, 0x01, 0x00, 0x00}, confirmation),
         hiddenFrom(body({0x00, 0x01, 0x00, 0x00}, confirmation), 6)},
        {"connection header length 03", body({0x03, 0x01, 0x00}, confirmation),
         hiddenFrom(body({0x03, 0x01, 0x00}, confirmation), 6)},
        {"connection header length 08", body({0x08, 0x01, 0x00, 0x00, 0, 0, 0, 0}, confirmation),
         hiddenFrom(body({0x08, 0x01, 0x00, 0x00, 0, 0, 0, 0}, confirmation), 6)},
        {"connection header length FF", body({0xFF, 0x01, 0x00, 0x00}, confirmation),
         hiddenFrom(body({0xFF, 0x01, 0x00, 0x00}, confirmation), 6)},
        {"additional information length 02", with(request, 11, 0x02), hiddenFrom(with(request, 11, 0x02), 12)},
        {"additional information length FF", with(request, 11, 0xFF), hiddenFrom(with(request, 11, 0xFF), 12)},
        {"an L_Raw.ind carrying the request", with(request, 10, 0x2D), hiddenFrom(with(request, 10, 0x2D), 18)},
        {"an L_Busmon.ind of the request's frame", datagram(0x0420, connected(busmonitor)),
         shown(datagram(0x0420, connected(busmonitor)), {{21, 25}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datagramOf(c.octets), c.expected) << c.name;
}

TEST(HexDump, KeysOfCarriedDatagramsAreHiddenWhereverTheirHeaderLies)
{
    // A description response whose DIB holds the key write's tunnelling request.
    const Bytes dib = concat({{static_cast<std::uint8_t>(2 + KeyWriteRequest.size()), 0xFE}, KeyWriteRequest});
    // The carried request starts behind the six octets of the header and the two of the DIB, so
    // its key lies at 30 to 33.
    const Bytes description = datagram(0x0204, dib);
    // A group value whose data is the tunnelling request.
    const Bytes groupData = ldata(0x29, concat({{0x00, 0x80}, KeyWriteRequest}));
    // Ten octets of headers, nine of the message and the two leading octets of the APDU put the
    // carried request at 21, and its key at 43 to 46.
    const Bytes group = datagram(0x0420, connected(groupData));
    // A datagram of another service whose total length takes in the head of the request.
    const Bytes swallowing = concat({{0x06, 0x10, 0x02, 0x04, 0x00, 0x0C, 0x06, 0xFE, 0x06, 0x10, 0x04, 0x20},
                                   Bytes(KeyWriteRequest.begin() + 4, KeyWriteRequest.end())});
    const std::vector<Case> cases = {
        {"in a DIB", description, shown(description, {{8 + 22, 8 + 26}})},
        {"in a group value", group, shown(group, {{21 + 22, 21 + 26}})},
        {"behind junk", concat({{0x01, 0x06, 0x10, 0x04}, KeyWriteRequest}),
         hiddenFrom(concat({{0x01, 0x06, 0x10, 0x04}, KeyWriteRequest}), 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(datagramOf(c.octets), c.expected) << c.name;
    // Cut the way a stream reader cuts it: the description response, then junk up to a start
    // that the key itself may hold; what the reader cuts there, out of step, is hidden whole.
    Bytes keyLikeAHeader = KeyWriteRequest;
    // Written over the key at 22 to 25, these octets together with the 00 08 01 00 appended to the
    // stream read as a complete datagram of eight octets. A reader that searches for the next
    // header would stop inside the key.
    const Bytes header{0x06, 0x10, 0x02, 0x08};
    std::copy(header.begin(), header.end(), keyLikeAHeader.begin() + 22);
    const Bytes stream = concat({{0x06, 0x10, 0x02, 0x04, 0x00, 0x0C, 0x06, 0xFE}, keyLikeAHeader, {0x00, 0x08, 0x01, 0x00}});
    HexDump::Ranges carried;
    const std::string text = HexDump::stream({stream.data(), 0, 0, stream.size()}, Versions(Accepted), carried);
    // The first total length, 00 0C, ends the first datagram at 12, in the middle of the request's
    // header. From there the reader is out of step, so even the well-formed datagram at the key
    // must not be shown.
    EXPECT_EQ(text, hiddenFrom(stream, 12)) << "the reader resynchronises inside the key";
    EXPECT_TRUE(carried.empty());
    EXPECT_EQ(datagramOf(swallowing), hiddenFrom(swallowing, 6)) << "taken whole, its total length is not its size";
}

TEST(HexDump, AStreamIsPlacedAsTheReaderCutsIt)
{
    // The acknowledgement has 10 octets and the request 26. The offsets in the table are written
    // with these two sizes so that they follow the streams they are joined from.
    const std::size_t a = Ack.size();
    const std::size_t k = KeyWriteRequest.size();
    const Bytes junk{0x01, 0x02, 0x03};
    // The total length 00 10 covers these ten octets and the first six of the request. The reader
    // then continues at the remaining twenty octets, which do not start with a header.
    const Bytes unknown = concat({{0x06, 0x10, 0x09, 0x99, 0x00, 0x10, 0x04, 0x01, 0x00, 0x00}, head(KeyWriteRequest, 6)});
    const Bytes rest(KeyWriteRequest.begin() + 6, KeyWriteRequest.end());
    struct StreamCase
    {
        const char* name;
        Bytes stream;
        // Octets before this offset were in earlier reads: the dump needs them to place the key,
        // but prints only from here on.
        std::size_t held;
        std::string expected;
        // False stands for a reader that has already dropped junk. Such a reader may cut anywhere,
        // so the rows with false expect a hidden run even for well-formed datagrams.
        bool inStep = true;
    };
    // Once junk appears, everything up to the end of the read is hidden, later datagrams without a
    // key included. In the row with the stray octets the reader takes 06 10 04 06 10 04 for a
    // header: the service is 0406 and the total length 1004, that is 4100 octets. Those six are
    // shown and the rest is hidden. A read that ends inside a datagram hides its body as one run
    // and does not mask the key singly.
    const std::vector<StreamCase> cases = {
        {"behind an acknowledgement", concat({Ack, KeyWriteRequest}), 0, shown(concat({Ack, KeyWriteRequest}), {{a + 22, a + 26}})},
        {"request and confirmation", concat({KeyWriteRequest, with(KeyWriteRequest, 10, 0x2E)}), 0,
         shown(concat({KeyWriteRequest, with(KeyWriteRequest, 10, 0x2E)}), {{22, 26}, {k + 22, k + 26}})},
        {"no key in any", concat({Ack, GroupIndication, Ack}), 0,
         HexDump::plain(concat({Ack, GroupIndication, Ack}).data(), 2 * a + GroupIndication.size())},
        {"junk in front, and the datagram the reader cuts out of step behind it", concat({junk, KeyWriteRequest}), 0,
         hiddenFrom(concat({junk, KeyWriteRequest}), 0)},
        {"junk between", concat({Ack, junk, KeyWriteRequest}), 0, hiddenFrom(concat({Ack, junk, KeyWriteRequest}), a)},
        {"every datagram behind junk up to the end of the read", concat({Ack, junk, Ack, GroupIndication}), 0,
         hiddenFrom(concat({Ack, junk, Ack, GroupIndication}), a)},
        {"stray 06 10 04 behind a datagram", concat({Ack, {0x06, 0x10, 0x04}, KeyWriteRequest, Ack}), 0,
         hiddenFrom(concat({Ack, {0x06, 0x10, 0x04}, KeyWriteRequest, Ack}), a + 6)},
        {"an unknown service that takes in the head of the next", concat({unknown, rest, GroupIndication}), 0,
         hiddenFrom(concat({unknown, rest, GroupIndication}), 6)},
        {"total length FFFF", concat({with(with(Ack, 4, 0xFF), 5, 0xFF), KeyWriteRequest}), 0,
         hiddenFrom(concat({with(with(Ack, 4, 0xFF), 5, 0xFF), KeyWriteRequest}), 6)},
        {"a read that ends in a header", concat({Ack, head(KeyWriteRequest, 4)}), 0,
         shown(concat({Ack, head(KeyWriteRequest, 4)}), {}, {{a, a + 4}})},
        {"a read that ends in the key", concat({Ack, head(KeyWriteRequest, 24)}), 0,
         shown(concat({Ack, head(KeyWriteRequest, 24)}), {}, {{a + 6, a + 24}})},
        {"a frame held up to the middle of its key", concat({KeyWriteRequest, Ack}), 24,
         shown(concat({KeyWriteRequest, Ack}), {{22, 26}}, {}, 24)},
        {"a header held in part", concat({KeyWriteRequest, Ack}), 4, shown(concat({KeyWriteRequest, Ack}), {{22, 26}}, {}, 4)},
        {"an S-A_Data held up to its code", SecureKeyWrite, 35, shown(SecureKeyWrite, {{31, 35}}, {}, 35)},
        {"a version the reader passes over", concat({with(KeyWriteRequest, 1, 0x20), Ack}), 0,
         hiddenFrom(concat({with(KeyWriteRequest, 1, 0x20), Ack}), 0)},
        {"a read of a reader out of step since junk in an earlier one", concat({Ack, KeyWriteRequest}), 0,
         hiddenFrom(concat({Ack, KeyWriteRequest}), 0), false},
        {"the rest of a frame whose head an out-of-step reader holds", concat({KeyWriteRequest, Ack}), 8,
         shown(concat({KeyWriteRequest, Ack}), {}, {{0, k + a}}, 8), false},
    };
    for (const auto& c : cases)
    {
        // Made anew for each row, since the call reads and changes it: ranges left by one row
        // would hide octets of the next.
        HexDump::Ranges carried;
        EXPECT_EQ(HexDump::stream({c.stream.data(), 0, c.held, c.stream.size(), 0, c.inStep}, Versions(Accepted),
                                  carried),
                  c.expected)
            << c.name;
    }
    HexDump::Ranges carried;
    // Nothing is printed when the held part reaches the end of the read or goes beyond it. The
    // second of these calls would give a negative length if the two offsets were simply
    // subtracted.
    EXPECT_EQ(HexDump::stream({KeyWriteRequest.data(), 0, 5, 5}, Versions(Accepted), carried), "");
    EXPECT_EQ(HexDump::stream({KeyWriteRequest.data(), 0, 6, 5}, Versions(Accepted), carried), "");
    EXPECT_EQ(HexDump::stream({nullptr, 0, 0, 5}, Versions(Accepted), carried), "");
}

TEST(HexDump, AStreamCarriesWhatItHidesIntoTheNextRead)
{
    // A key write's request in the body of a description response; the read ends in the key.
    const Bytes dib = concat({{static_cast<std::uint8_t>(2 + KeyWriteRequest.size()), 0xFE}, KeyWriteRequest});
    const Bytes description = datagram(0x0204, dib);
    const std::size_t key = 8 + 22;
    // The range handed in covers octets of a header that would otherwise be shown, so the expected
    // text proves that ranges from an earlier read are applied to this one.
    HexDump::Ranges carried{{0, 2}};
    const std::string first =
        HexDump::stream({description.data(), 0, 0, key + 2}, Versions(Accepted), carried);
    EXPECT_EQ(first, shown(head(description, key + 2), {}, {{0, 2}, {6, key + 2}}))
        << "a description response cut by the read, ranges carried in from before";
    // The request inside goes on behind the read: its octets there are carried.
    ASSERT_EQ(carried.size(), 1u);
    // The read ends at 32, two octets into the key, and the carried request ends at 8 + 26 = 34.
    // What is carried is the rest of the request, and the range that was handed in is gone from
    // the list.
    EXPECT_EQ(carried[0].first, key + 2);
    EXPECT_EQ(carried[0].last, 8 + KeyWriteRequest.size());
    // The whole datagram in the next read: what was carried is hidden as well.
    HexDump::Ranges next{{key + 2, key + 4}};
    // Carried octets appear as a counted run, while a key found in the read itself would be masked
    // octet by octet. Here the run takes the place of the last two key octets.
    EXPECT_EQ(HexDump::stream({description.data(), 0, key + 2, description.size()}, Versions(Accepted), next),
              shown(description, {}, {{key + 2, key + 4}}, key + 2));
    // The datagram is complete in this read, so nothing reaches beyond it and the list has to come
    // back empty.
    EXPECT_TRUE(next.empty());
    // A request of a version the reader does not take, read up to its key, whose octets start a
    // datagram of another service: the reader drops the request as junk (up to the last five
    // octets of the read), and the dump of the read carries the request's key beyond it, so
    // that the datagram its key starts is hidden as far as the key goes, even by a dump that
    // takes the reader to be in step there. The reader, which dropped junk, is not: the datagram
    // it cuts there is hidden whole.
    Bytes keyLikeAHeader = with(concat({KeyWriteRequest, {0x00, 0x08, 0x01, 0x00}}), 1, 0x20);
    const Bytes header{0x06, 0x10, 0x02, 0x08};
    std::copy(header.begin(), header.end(), keyLikeAHeader.begin() + 22);
    HexDump::Ranges fromJunk;
    EXPECT_EQ(HexDump::stream({keyLikeAHeader.data(), 0, 0, 22}, Versions(Accepted), fromJunk), "(22 octets hidden)");
    // A copy, because the dump changes the list it is given and the second way of reading on,
    // further down, needs the ranges as the first read left them.
    HexDump::Ranges inStepAtTheKey = fromJunk;
    EXPECT_EQ(HexDump::stream({keyLikeAHeader.data(), 22, 22, keyLikeAHeader.size(), 0, true}, Versions(Accepted),
                              inStepAtTheKey),
              "(4 octets hidden) 00 08 01 00");
    // The reader kept the last five of the 22 octets, hence the 17, but those were already printed
    // as hidden. Only the eight octets from 22 on are new, and out of step they are hidden as a
    // whole.
    EXPECT_EQ(HexDump::stream({keyLikeAHeader.data(), 17, 22, keyLikeAHeader.size(), 0, false}, Versions(Accepted),
                              fromJunk),
              "(8 octets hidden)");
    HexDump::Ranges none;
    // The control for the two calls above: without carried ranges the same eight octets are shown
    // in full, so the hiding there came from the carried key and from the lost step.
    EXPECT_EQ(HexDump::stream({keyLikeAHeader.data() + 22, 0, 0, keyLikeAHeader.size() - 22}, Versions(Accepted), none),
              "06 10 02 08 00 08 01 00")
        << "without them, the octets are a datagram of no key";
}

TEST(HexDump, CarryingShowsTheCarriersHeaderAndHidesWhatFollowsTheMessage)
{
    // Eleven octets of the carrier's header, sixteen of the message and three of padding make 30.
    // The key moves from 12 to 23, and the padding starts at 27.
    const Bytes report = concat({{0x01, 0x13, 0x1A, 0x00, 0x08, 0x00, 0x10, 0x01, 0x03, 0x00, 0x00}, KeyWrite, {0, 0, 0}});
    const std::vector<Case> cases = {
        {"a key write and padding", report, shown(report, {{23, 27}}, {{27, 30}})},
        {"no message", report, shown(report, {}, {{11, 30}})},
    };
    // The two offsets after the size bound the message. Octets before it are shown and those
    // behind it are hidden as a count, even where they are zeros. The rows are not run in a loop
    // because each call has its own bounds.
    EXPECT_EQ(HexDump::carrying(report.data(), report.size(), 11, 27, HexDump::Extent::Whole), cases[0].expected)
        << cases[0].name;
    // Equal bounds mean that no message was found, so all 19 octets behind the header are hidden.
    EXPECT_EQ(HexDump::carrying(report.data(), report.size(), 11, 11, HexDump::Extent::Whole), cases[1].expected)
        << cases[1].name;
    // The message is cut after two octets of its key. Those two are masked singly, and the five
    // octets behind the cut, which include the rest of the key, become one run.
    EXPECT_EQ(HexDump::carrying(report.data(), report.size(), 11, 25, HexDump::Extent::Head),
              shown(report, {{23, 25}}, {{25, 30}}));
}

TEST(HexDump, MaskedTellsTheKindByTheFirstOctet)
{
    // No list of versions is passed to masked, so the datagram of version 20 is placed and only
    // its key is masked, whereas the dump for a reader that accepts only 10 hides all of it. A
    // first octet of no known kind hides the octets completely.
    const std::vector<Case> cases = {
        {"a cEMI message", KeyWrite, cemi(KeyWrite)},
        {"a datagram of another version", with(KeyWriteRequest, 1, 0x20),
         shown(with(KeyWriteRequest, 1, 0x20), {{22, 26}})},
        {"two datagrams", concat({Ack, KeyWriteRequest}), hiddenFrom(concat({Ack, KeyWriteRequest}), 6)},
        {"a USB report", {0x01, 0x13, 0x09, 0x00, 0x08}, "(5 octets hidden)"},
        {"a message code of EMI only", {0xD5, 0x00}, "(2 octets hidden)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDump::masked(c.octets.data(), c.octets.size()), c.expected) << c.name;
    EXPECT_EQ(HexDump::masked(nullptr, 3), "");
}

// The search for key material does not stop at lengths that contradict each other, unlike the
// dumps, which hide from there on. A caller gets the ranges that hold key octets, cut to the
// octets present.
TEST(HexDump, KeyMaterialOfDecodedFormsLooksAsFarAsTheOctetsGo)
{
    struct KeyCase
    {
        const char* name;
        Bytes octets;
        HexDump::Extent extent;
        std::vector<Range> expected;
    };
    // The item claims six octets of key and the sequence ends with the last of them. Extent::Head
    // is what makes the absence of the four octets of code acceptable.
    const Bytes wrapper{0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x06,
                        0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}; // key at 16..21, code beyond the head
    // The connection header is two octets longer than usual, so the message starts at 12 and the
    // key at 24. The position has to come from the header's length octet and not from a fixed
    // four.
    const Bytes longHeader = datagram(0x0420, concat({{0x06, 0x01, 0x00, 0x00, 0xEE, 0xEE}, KeyWrite}));
    const std::vector<KeyCase> cases = {
        {"a key write", KeyWrite, HexDump::Extent::Whole, {{12, 16}}},
        {"a length that does not add up", with(KeyWrite, 8, 0x05), HexDump::Extent::Whole, {{12, 16}}},
        {"an FDSK command of local device management", FdskCommand, HexDump::Extent::Whole, {{5, FdskCommand.size()}}},
        {"a connection header of 6", longHeader, HexDump::Extent::Whole, {{24, 28}}},
        {"datagrams back to back", concat({Ack, KeyWriteRequest}), HexDump::Extent::Whole, {{32, 36}}},
        {"a cut datagram", head(KeyWriteRequest, 24), HexDump::Extent::Whole, {{22, 24}}},
        {"a host-security wrapper without its code", wrapper, HexDump::Extent::Head, {{16, 22}}},
        {"a group value", GroupIndication, HexDump::Extent::Whole, {}},
    };
    for (const auto& c : cases)
    {
        const HexDump::Ranges ranges = HexDump::keyMaterial(c.octets.data(), c.octets.size(), c.extent);
        // This has to end the test, because the loop below indexes the expected ranges by the
        // number found. With more ranges than expected it would read past the end of the vector.
        ASSERT_EQ(ranges.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ(ranges[i].first, c.expected[i].first) << c.name;
            EXPECT_EQ(ranges[i].last, c.expected[i].last) << c.name;
        }
    }
    // The search starts at the message inside the datagram, at 10, but the ranges returned count
    // from the start of the buffer: the key is reported at 22 and not at 12.
    const HexDump::Ranges carried = HexDump::keyMaterial(KeyWriteRequest.data(), 10, KeyWriteRequest.size());
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].first, 22u);
    EXPECT_EQ(carried[0].last, 26u);
}

} // namespace hex_dump_test
