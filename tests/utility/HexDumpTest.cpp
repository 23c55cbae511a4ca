#include "utility/HexDump.h"

#include <gtest/gtest.h>

#include <vector>

using tarvo::utility::HexDump;

namespace {

std::string masked(const std::vector<uint8_t>& bytes)
{
    return HexDump::masked(bytes.data(), bytes.size());
}

/// A cEMI L_Data.req (no additional information) with the given APDU.
std::vector<uint8_t> ldataReq(std::vector<uint8_t> apdu, std::vector<uint8_t> info = {})
{
    std::vector<uint8_t> frame = {0x11, static_cast<uint8_t>(info.size())};
    frame.insert(frame.end(), info.begin(), info.end());
    const std::vector<uint8_t> header = {0xB0, 0x60, 0x11, 0x01, 0x11, 0x05, static_cast<uint8_t>(apdu.size() - 1)};
    frame.insert(frame.end(), header.begin(), header.end());
    frame.insert(frame.end(), apdu.begin(), apdu.end());
    return frame;
}

struct Case
{
    const char* name;
    std::vector<uint8_t> telegram;
    const char* expected;
};

} // namespace

TEST(HexDump, PlainRendersUpperCaseHexSeparatedByBlanks)
{
    const std::vector<uint8_t> bytes = {0x00, 0x0A, 0xBC, 0xFF};
    EXPECT_EQ(HexDump::plain(bytes.data(), bytes.size()), "00 0A BC FF");
    EXPECT_EQ(HexDump::plain(bytes.data(), 1), "00");
    EXPECT_EQ(HexDump::plain(nullptr, 4), "");
    EXPECT_EQ(HexDump::plain(bytes.data(), 0), "");
}

TEST(HexDump, MaskedHidesExactlyTheKeyMaterial)
{
    const std::vector<Case> cases = {
        {"authorize request", ldataReq({0x43, 0xD1, 0x00, 0x12, 0x34, 0x56, 0x78}),
         "11 00 B0 60 11 01 11 05 06 43 D1 00 ** ** ** **"},
        {"key write", ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78}),
         "11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"key write behind additional information", ldataReq({0x43, 0xD3, 0x02, 0xAA, 0xBB, 0xCC, 0xDD}, {0x03, 0x01, 0xFF}),
         "11 03 03 01 FF B0 60 11 01 11 05 06 43 D3 02 ** ** ** **"},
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
        {"function property of another object", ldataReq({0x41, 0xD4, 0x00, 0x12, 0x00, 0x10, 0xC9, 0x00, 0x02, 0xA1}),
         "11 00 B0 60 11 01 11 05 09 41 D4 00 12 00 10 C9 00 02 A1"},
        {"basic function property 201", ldataReq({0x42, 0xC7, 0x05, 0xC9, 0x00, 0x02, 0xA1, 0xA2}),
         "11 00 B0 60 11 01 11 05 07 42 C7 05 C9 00 02 ** **"},
        {"backbone key", ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                                   0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0x77}),
         "11 00 B0 60 11 01 11 05 1D 03 ED 00 01 02 03 04 05 E0 00 17 0C 01 "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** 77"},
        {"serial number response of 28 octets", ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0,
                                                           0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
                                                           0xBB, 0xBC, 0xBD, 0xBE}),
         "11 00 B0 60 11 01 11 05 1B 03 ED 00 01 02 03 04 05 E0 00 17 0C 01 B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE"},
        {"key write inside an authentication-only S-A_Data",
         ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xC1, 0xC2, 0xC3, 0xC4}),
         "11 00 B0 60 11 01 11 05 13 03 F1 08 00 00 00 00 00 09 03 D3 01 ** ** ** ** C1 C2 C3 C4"},
        {"authorize request cut short inside an S-A_Data",
         ldataReq({0x03, 0xF1, 0x80, 0, 0, 0, 0, 0, 9, 0x03, 0xD1, 0x00, 0x12, 0xC1, 0xC2, 0xC3, 0xC4}),
         "11 00 B0 60 11 01 11 05 10 03 F1 80 00 00 00 00 00 09 03 D1 00 ** C1 C2 C3 C4"},
        {"key write inside an encrypted S-A_Data",
         ldataReq({0x03, 0xF1, 0x10, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xC1, 0xC2, 0xC3, 0xC4}),
         "11 00 B0 60 11 01 11 05 13 03 F1 10 00 00 00 00 00 09 03 D3 01 12 34 56 78 C1 C2 C3 C4"},
        {"S-A_Data without data", ldataReq({0x03, 0xF1, 0x00, 0, 0, 0, 0, 0, 9, 0xC1, 0xC2, 0xC3, 0xC4}),
         "11 00 B0 60 11 01 11 05 0C 03 F1 00 00 00 00 00 00 09 C1 C2 C3 C4"},
        {"authorize response", ldataReq({0x43, 0xD2, 0x01}), "11 00 B0 60 11 01 11 05 02 43 D2 01"},
        {"group value write", ldataReq({0x00, 0x81}), "11 00 B0 60 11 01 11 05 01 00 81"},
        {"busmonitor key write", {0x2B, 0x00, 0xB0, 0x11, 0x01, 0x11, 0x05, 0x66, 0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xCC},
         "2B 00 B0 11 01 11 05 66 43 D3 01 ** ** ** ** CC"},
        {"not a cEMI data message", {0xF6, 0x00, 0x0B, 0x01, 0x34, 0x10, 0x01, 0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78},
         "F6 00 0B 01 34 10 01 43 D3 01 12 34 56 78"},
        {"additional information longer than the telegram", {0x11, 0xFF, 0x01}, "11 FF 01"},
        {"one byte", {0x11}, "11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masked(c.telegram), c.expected) << c.name;
    EXPECT_EQ(HexDump::masked(nullptr, 3), "");
}

TEST(HexDump, VexoFramesHideTheClientKey)
{
    const std::vector<Case> cases = {
        {"SetServerItem.req with items 53, 54 and 55",
         {0xF0, 0x02, 0x00, 0x35, 0x00, 0x03, 0x00, 0x35, 0x01, 0x07, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0x00, 0x37, 0x01, 0x11},
         "F0 02 00 35 00 03 00 35 01 07 00 36 02 ** ** 00 37 01 11"},
        {"ServerItem.ind with two keys",
         {0xF0, 0xC2, 0x00, 0x36, 0x00, 0x02, 0x00, 0x36, 0x01, 0xAA, 0x00, 0x36, 0x02, 0xBB, 0xCC},
         "F0 C2 00 36 00 02 00 36 01 ** 00 36 02 ** **"},
        {"a key cut by the end", {0xF0, 0x81, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x10, 0xAA, 0xBB},
         "F0 81 00 36 00 01 00 36 10 ** **"},
        {"GetServerItem.res without items", {0xF0, 0x81, 0x00, 0x36, 0x00, 0x00, 0x00, 0x36, 0x01, 0xAA},
         "F0 81 00 36 00 00 00 36 01 AA"},
        {"GetServerItem.req", {0xF0, 0x01, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x01, 0xAA},
         "F0 01 00 36 00 01 00 36 01 AA"},
        {"a service frame cut short", {0xF0, 0x02, 0x00, 0x36, 0x00}, "F0 02 00 36 00"},
        {"host-security wrapper around a SetServerItem.req",
         {0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0xD1, 0xD2, 0xD3, 0xD4},
         "C0 01 02 03 04 05 06 F0 02 00 36 00 01 00 36 02 ** ** D1 D2 D3 D4"},
        {"a wrapper's key cut by the code",
         {0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x08, 0xAA, 0xD1, 0xD2, 0xD3, 0xD4},
         "C0 01 02 03 04 05 06 F0 02 00 36 00 01 00 36 08 ** D1 D2 D3 D4"},
        {"a wrapper around other data",
         {0xC0, 1, 2, 3, 4, 5, 6, 0xF1, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x02, 0xAA, 0xBB, 0xD1, 0xD2, 0xD3, 0xD4},
         "C0 01 02 03 04 05 06 F1 02 00 36 00 01 00 36 02 AA BB D1 D2 D3 D4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masked(c.telegram), c.expected) << c.name;
}

namespace {

/// A KNXnet/IP datagram of the service type: the header, then the body.
std::vector<uint8_t> datagram(uint16_t serviceType, std::vector<uint8_t> body)
{
    const std::size_t total = 6 + body.size();
    std::vector<uint8_t> octets = {0x06, 0x10, static_cast<uint8_t>(serviceType >> 8), static_cast<uint8_t>(serviceType),
                                   static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    octets.insert(octets.end(), body.begin(), body.end());
    return octets;
}

/// A connection header of channel 1, sequence counter 0, then the cEMI message.
std::vector<uint8_t> connected(std::vector<uint8_t> cemi)
{
    std::vector<uint8_t> body = {0x04, 0x01, 0x00, 0x00};
    body.insert(body.end(), cemi.begin(), cemi.end());
    return body;
}

} // namespace

TEST(HexDump, MaskedHidesKeysInKnxNetIpDatagrams)
{
    const auto keyWrite = ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78});
    const auto fdskWrite = ldataReq({0x41, 0xD4, 0x00, 0x11, 0x00, 0x10, 0xC9, 0x00, 0x02, 0xA1, 0xA2, 0xA3});
    auto cut = datagram(0x0420, connected(keyWrite));
    cut.pop_back();
    auto longHeader = datagram(0x0420, {0x06, 0x01, 0x00, 0x00, 0xEE, 0xEE});
    longHeader.insert(longHeader.end(), keyWrite.begin(), keyWrite.end());
    const std::vector<Case> cases = {
        {"tunnelling request", datagram(0x0420, connected(keyWrite)),
         "06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"device configuration request", datagram(0x0310, connected(keyWrite)),
         "06 10 03 10 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"connection header of 6", longHeader,
         "06 10 04 20 00 0C 06 01 00 00 EE EE 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"routing indication", datagram(0x0530, fdskWrite),
         "06 10 05 30 00 1B 11 00 B0 60 11 01 11 05 0B 41 D4 00 11 00 10 C9 00 02 ** ** **"},
        {"routing system broadcast", datagram(0x0533, keyWrite),
         "06 10 05 33 00 16 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** ** **"},
        {"cut tunnelling request", cut, "06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 ** ** **"},
        {"tunnelling request of a group value", datagram(0x0420, connected(ldataReq({0x00, 0x81}))),
         "06 10 04 20 00 15 04 01 00 00 11 00 B0 60 11 01 11 05 01 00 81"},
        {"search response", datagram(0x0202, keyWrite),
         "06 10 02 02 00 16 11 00 B0 60 11 01 11 05 06 43 D3 01 12 34 56 78"},
        {"secure wrapper", datagram(0x0950, datagram(0x0420, connected(keyWrite))),
         "06 10 09 50 00 20 06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 12 34 56 78"},
        {"connection header past the end", datagram(0x0420, {0x09, 0x01}), "06 10 04 20 00 08 09 01"},
        {"header only", datagram(0x0420, {}), "06 10 04 20 00 06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masked(c.telegram), c.expected) << c.name;
}

namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes head(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

/// The bytes as a dump shows them with exactly the octets of the ranges hidden: the cases name
/// the hidden octets themselves, as offsets into the whole read.
std::string hiding(const Bytes& bytes, std::initializer_list<HexDump::Range> hidden, std::size_t first = 0)
{
    std::string text;
    for (std::size_t at = first; at < bytes.size(); ++at)
    {
        bool secret = false;
        for (const HexDump::Range& range : hidden)
            secret = secret || (range.first <= at && at < range.last);
        if (!text.empty())
            text += ' ';
        text += secret ? HexDump::MaskedByte : HexDump::plain(&bytes[at], 1);
    }
    return text;
}

const Bytes Ack = datagram(0x0421, {0x04, 0x01, 0x00, 0x00});
const Bytes KeyWrite = ldataReq({0x43, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78});
/// The tunnelling request of the key write: its key at octets 22..25.
const Bytes KeyWriteRequest = datagram(0x0420, connected(KeyWrite));
/// The same telegram as the server confirms it (L_Data.con), key at 22..25 as well.
Bytes confirmation()
{
    Bytes cemi = KeyWrite;
    cemi[0] = 0x2E;
    return datagram(0x0420, connected(cemi));
}
const Bytes KeyWriteConfirmation = confirmation();
/// A group value indication, no key.
const Bytes GroupIndication = datagram(0x0420, connected({0x29, 0x00, 0xBC, 0xE0, 0x11, 0x14, 0x0A, 0x03, 0x01, 0x00,
                                                          0x81}));
/// A key write inside an authentication-only S-A_Data: key at 31..34, authentication code at 35..38.
const Bytes SecureKeyWrite = datagram(0x0420, connected(ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01,
                                                                  0x12, 0x34, 0x56, 0x78, 0xC1, 0xC2, 0xC3, 0xC4})));
/// A serial-number response over KNXnet/IP: backbone key at 32..47.
const Bytes SerialNumberResponse =
    datagram(0x0420, connected(ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0, 0xB1, 0xB2, 0xB3,
                                         0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF})));

struct ReadCase
{
    const char* name;
    Bytes read;
    std::string expected;
};

} // namespace

TEST(HexDump, EveryDatagramOfAReadIsMaskedWhereverItSits)
{
    const std::size_t a = Ack.size();           // 10
    const std::size_t k = KeyWriteRequest.size(); // 26
    Bytes shortTotal = KeyWriteRequest;
    shortTotal[5] = 10; // the header counts the connection header only
    Bytes zeroTotal = KeyWriteRequest;
    zeroTotal[5] = 0;
    Bytes otherVersion = KeyWriteRequest;
    otherVersion[1] = 0x20;
    const Bytes vexo = {0x06, 0x20, 0xF0, 0x80, 0x00, 0x15, 0x04, 0x00, 0x00, 0x00,
                        0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x02, 0xAA, 0xBB};
    const std::vector<ReadCase> cases = {
        {"behind an acknowledgement", join({Ack, KeyWriteRequest}), hiding(join({Ack, KeyWriteRequest}), {{a + 22, a + 26}})},
        {"between two others", join({Ack, KeyWriteRequest, GroupIndication}),
         hiding(join({Ack, KeyWriteRequest, GroupIndication}), {{a + 22, a + 26}})},
        {"request and confirmation", join({KeyWriteRequest, KeyWriteConfirmation}),
         hiding(join({KeyWriteRequest, KeyWriteConfirmation}), {{22, 26}, {k + 22, k + 26}})},
        {"no key in any", join({Ack, GroupIndication, Ack}), HexDump::plain(join({Ack, GroupIndication, Ack}).data(),
                                                                           join({Ack, GroupIndication, Ack}).size())},
        {"the read ends in the key", join({Ack, head(KeyWriteRequest, 24)}),
         hiding(join({Ack, head(KeyWriteRequest, 24)}), {{a + 22, a + 24}})},
        // Taken whole, the last four octets of the cut S-A_Data would be its code.
        {"the read ends behind the key of an S-A_Data", join({Ack, head(SecureKeyWrite, 35)}),
         hiding(join({Ack, head(SecureKeyWrite, 35)}), {{a + 31, a + 35}})},
        {"the read ends in the code of an S-A_Data", join({Ack, head(SecureKeyWrite, 37)}),
         hiding(join({Ack, head(SecureKeyWrite, 37)}), {{a + 31, a + 35}})},
        {"a whole S-A_Data", join({Ack, SecureKeyWrite}), hiding(join({Ack, SecureKeyWrite}), {{a + 31, a + 35}})},
        // Taken whole, a response of fewer than 29 octets is none over KNXnet/IP.
        {"the read ends in a backbone key", join({GroupIndication, head(SerialNumberResponse, 40)}),
         hiding(join({GroupIndication, head(SerialNumberResponse, 40)}),
                {{GroupIndication.size() + 32, GroupIndication.size() + 40}})},
        {"stray octets in front", join({{0x01, 0x02, 0x03}, KeyWriteRequest}),
         hiding(join({{0x01, 0x02, 0x03}, KeyWriteRequest}), {{3 + 22, 3 + 26}})},
        {"stray octets between", join({Ack, {0x01, 0x02, 0x03}, KeyWriteRequest}),
         hiding(join({Ack, {0x01, 0x02, 0x03}, KeyWriteRequest}), {{a + 3 + 22, a + 3 + 26}})},
        {"a total length short of the telegram", join({Ack, shortTotal}), hiding(join({Ack, shortTotal}), {{a + 22, a + 26}})},
        {"a total length of 0", join({Ack, zeroTotal}), hiding(join({Ack, zeroTotal}), {{a + 22, a + 26}})},
        {"a total length of 0 in front of a frame", join({zeroTotal, Ack}), hiding(join({zeroTotal, Ack}), {{22, 26}})},
        {"another protocol version", join({Ack, otherVersion}), hiding(join({Ack, otherVersion}), {{a + 22, a + 26}})},
        {"a Vexo frame of the TCP form", join({Ack, vexo}), hiding(join({Ack, vexo}), {{a + 19, a + 21}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masked(c.read), c.expected) << c.name;
}

TEST(HexDump, MaskedStreamGoesOnWithTheHeldOctets)
{
    const std::vector<uint8_t> accepted = {0x10};
    const std::size_t k = KeyWriteRequest.size();
    Bytes otherVersion = KeyWriteRequest;
    otherVersion[1] = 0x20;
    struct StreamCase
    {
        const char* name;
        Bytes stream;
        std::size_t held;
        std::vector<uint8_t> versions;
        std::string expected;
    };
    const std::vector<StreamCase> cases = {
        {"a frame held up to the middle of its key", join({KeyWriteRequest, Ack}), 24, accepted,
         hiding(join({KeyWriteRequest, Ack}), {{22, 26}}, 24)},
        {"a frame held up to its key", join({KeyWriteRequest, Ack}), 22, accepted,
         hiding(join({KeyWriteRequest, Ack}), {{22, 26}}, 22)},
        {"a header held in part", join({KeyWriteRequest, Ack}), 4, accepted,
         hiding(join({KeyWriteRequest, Ack}), {{22, 26}}, 4)},
        {"an S-A_Data held up to its code", join({SecureKeyWrite}), 35, accepted,
         hiding(SecureKeyWrite, {{31, 35}}, 35)},
        {"nothing held", join({Ack, KeyWriteRequest}), 0, accepted, hiding(join({Ack, KeyWriteRequest}), {{Ack.size() + 22, Ack.size() + 26}})},
        {"a version the reader passes over", join({otherVersion, Ack}), 0, accepted,
         hiding(join({otherVersion, Ack}), {{22, 26}})},
        {"a version the reader takes", join({otherVersion, KeyWriteRequest}), 0, {0x10, 0x20},
         hiding(join({otherVersion, KeyWriteRequest}), {{22, 26}, {k + 22, k + 26}})},
        {"no version named: 0x10 and 0x20", join({otherVersion, KeyWriteRequest}), 3, {},
         hiding(join({otherVersion, KeyWriteRequest}), {{22, 26}, {k + 22, k + 26}}, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDump::maskedStream(c.stream.data(), c.held, c.stream.size(), c.versions), c.expected) << c.name;
    EXPECT_EQ(HexDump::maskedStream(KeyWriteRequest.data(), 5, 5, accepted), "");
    EXPECT_EQ(HexDump::maskedStream(KeyWriteRequest.data(), 6, 5, accepted), "");
    EXPECT_EQ(HexDump::maskedStream(nullptr, 0, 5, accepted), "");
}

TEST(HexDump, NoSplitOfAStreamShowsAKeyOctet)
{
    // Wherever a read ends, neither its line nor the next one shows an octet that the whole
    // stream hides.
    const std::vector<uint8_t> accepted = {0x10};
    const Bytes stream = join({Ack, KeyWriteRequest, SecureKeyWrite, GroupIndication, KeyWriteConfirmation});
    const std::string whole = HexDump::maskedStream(stream.data(), 0, stream.size(), accepted);
    ASSERT_EQ(whole, masked(stream));
    const auto octets = [](const std::string& text) {
        std::vector<std::string> tokens;
        for (std::size_t at = 0; at < text.size(); at += 3)
            tokens.push_back(text.substr(at, 2));
        return tokens;
    };
    const std::vector<std::string> expected = octets(whole);
    ASSERT_EQ(expected.size(), stream.size());
    for (std::size_t split = 1; split < stream.size(); ++split)
    {
        const std::string first = HexDump::maskedStream(stream.data(), 0, split, accepted);
        const std::string second = HexDump::maskedStream(stream.data(), split, stream.size(), accepted);
        const std::vector<std::string> shown = octets(first + " " + second);
        ASSERT_EQ(shown.size(), stream.size()) << split;
        for (std::size_t at = 0; at < stream.size(); ++at)
        {
            if (expected[at] == HexDump::MaskedByte)
            {
                EXPECT_EQ(shown[at], HexDump::MaskedByte) << "split at " << split << ", octet " << at;
            }
        }
    }
}

TEST(HexDump, HeadsAreMaskedByTheRulesOfEveryFrameTheyMayBegin)
{
    const Bytes secure = ldataReq({0x03, 0xF1, 0x08, 0, 0, 0, 0, 0, 9, 0x03, 0xD3, 0x01, 0x12, 0x34, 0x56, 0x78, 0xC1,
                                   0xC2, 0xC3, 0xC4}); // key at 21..24
    const Bytes serial = ldataReq({0x03, 0xED, 0, 1, 2, 3, 4, 5, 0xE0, 0, 0x17, 0x0C, 0x01, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                                   0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}); // key at 22..37
    const Bytes wrapper = {0xC0, 1, 2, 3, 4, 5, 6, 0xF0, 0x02, 0x00, 0x36, 0x00, 0x01, 0x00, 0x36, 0x06,
                           0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}; // key at 16..21, code beyond the head
    const std::vector<ReadCase> cases = {
        {"S-A_Data ending behind the key", head(secure, 25), hiding(head(secure, 25), {{21, 25}})},
        {"S-A_Data ending in the key", head(secure, 23), hiding(head(secure, 23), {{21, 23}})},
        {"S-A_Data ending at its inner APDU", head(secure, 19), hiding(head(secure, 19), {})},
        {"serial-number response ending in the key", head(serial, 30), hiding(head(serial, 30), {{22, 30}})},
        {"serial-number response ending before the key", head(serial, 22), hiding(head(serial, 22), {})},
        {"a whole key write", KeyWrite, hiding(KeyWrite, {{12, 16}})},
        {"a host-security wrapper without its code", wrapper, hiding(wrapper, {{16, 22}})},
        {"a tunnelling request whose header says more", head(KeyWriteRequest, 25),
         hiding(head(KeyWriteRequest, 25), {{22, 25}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexDump::masked(c.read.data(), c.read.size(), HexDump::Extent::Head), c.expected) << c.name;
    // Whole, the same octets are taken as a shorter frame.
    EXPECT_EQ(masked(head(secure, 25)), hiding(head(secure, 25), {})) << "its last four octets read as the code";
    EXPECT_EQ(masked(head(serial, 30)), hiding(head(serial, 30), {})) << "too short for the response over KNXnet/IP";
    EXPECT_EQ(masked(wrapper), hiding(wrapper, {{16, 18}})) << "its last four octets read as the code";
}
