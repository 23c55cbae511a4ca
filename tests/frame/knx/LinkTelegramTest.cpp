/*
 * Checks how property collections are turned into link frames by createTelegram_LL,
 * createTelegram_TL and createTelegram_AL. The link function writes fields from their keys in a
 * fixed order; the transport function does the same and then sets the TPCI pattern of a service;
 * the application function writes the link keys and then places the APDU behind the transport
 * control octet. A failure therefore leaves the fields written before it in the frame, and the
 * expected octet strings record how far it got. The last test has tshark dissect the built frames,
 * as a second reader independent of the library.
 */
#include "frame/FrameException.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/TelegramFactory.h"
#include "support/FrameConformance.h"
#include "support/Outcome.h"
#include "support/TelegramBytes.h"
#include "support/TsharkPeer.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// A default link frame (ten zero octets) after createTelegram_LL.
Bytes linked(const Entries& entries)
{
    LPDU frame;
    createTelegram_LL(frame, collectionOf(entries));
    return frame.getVector();
}

Bytes filled(std::size_t count, std::uint8_t octet)
{
    return Bytes(count, octet);
}

/// The link keys that a later key's failure leaves written.
const Entries Written = {{"MessageCode", 0x29}, {"Source", 0x1101}};
// Octet 2 is 0x10 although no key asks for it: without a SystemBroadcastFlag key the flag is set
// to 1. A row that shows 00 there failed before that step.
const char* const WrittenOctets = "29 00 10 00 11 01 00 00 00 00";

} // namespace

TEST(LinkTelegramTest, EachLinkKeyWritesItsFieldAlone)
{
    // Values are cut to the width of their field: FrameTypeFlag 3 leaves 1 in bit 7, with the
    // default 0x10 giving 0x90; Priority 7 leaves 3 in bits 3 and 2, giving 0x1C; HopCount 9
    // leaves 1 in bits 6 to 4. An empty value is passed over for MessageCode and Source, but for
    // SystemBroadcastFlag it counts as 0 and not as a missing key. Key names are matched by case,
    // and SeqNo is no link key.
    const struct
    {
        Entries entries;
        const char* octets;
    } rows[] = {
        {{}, "00 00 10 00 00 00 00 00 00 00"},
        {{{"MessageCode", 0x29}}, "29 00 10 00 00 00 00 00 00 00"},
        {{{"Source", 4353}}, "00 00 10 00 11 01 00 00 00 00"},
        {{{"Source", std::string("4353")}}, "00 00 10 00 11 01 00 00 00 00"},
        {{{"Destination", 0x0A03}}, "00 00 10 00 00 00 0A 03 00 00"},
        {{{"FrameTypeFlag", 3}}, "00 00 90 00 00 00 00 00 00 00"},
        {{{"RepeatFlag", 1}}, "00 00 30 00 00 00 00 00 00 00"},
        {{{"SystemBroadcastFlag", 0}}, "00 00 00 00 00 00 00 00 00 00"},
        {{{"SystemBroadcastFlag", 2}}, "00 00 00 00 00 00 00 00 00 00"},
        {{{"SystemBroadcastFlag", Poco::Dynamic::Var()}}, "00 00 00 00 00 00 00 00 00 00"},
        {{{"Priority", 7}}, "00 00 1C 00 00 00 00 00 00 00"},
        {{{"Priority", 1}}, "00 00 14 00 00 00 00 00 00 00"},
        {{{"AcknowledgeRequestFlag", 1}}, "00 00 12 00 00 00 00 00 00 00"},
        {{{"ConfirmFlag", 1}}, "00 00 11 00 00 00 00 00 00 00"},
        {{{"DestinationAddressType", 1}}, "00 00 10 80 00 00 00 00 00 00"},
        {{{"HopCount", 9}}, "00 00 10 10 00 00 00 00 00 00"},
        {{{"ExtendedFrameFormat", 0x1F}}, "00 00 10 0F 00 00 00 00 00 00"},
        {{{"AdditionalInfo", Bytes{0xAA, 0xBB, 0xCC}}}, "00 03 AA BB CC 10 00 00 00 00 00 00 00"},
        {{{"MessageCode", Poco::Dynamic::Var()}, {"Source", Poco::Dynamic::Var()}, {"messagecode", 1}, {"SeqNo", 3}},
         "00 00 10 00 00 00 00 00 00 00"},
        // every key at once: the fields behind the additional information land where it moved them
        {{{"MessageCode", 0x11}, {"AdditionalInfo", Bytes{0xAA, 0xBB}}, {"Source", 0x1101}, {"Destination", 0x0A03},
          {"FrameTypeFlag", 1}, {"RepeatFlag", 1}, {"SystemBroadcastFlag", 1}, {"Priority", 3},
          {"AcknowledgeRequestFlag", 0}, {"ConfirmFlag", 0}, {"DestinationAddressType", 1}, {"HopCount", 6},
          {"ExtendedFrameFormat", 0}},
         "11 02 AA BB BC E0 11 01 0A 03 00 00"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.octets);
        EXPECT_EQ(hexText(linked(row.entries)), row.octets);
    }
}

TEST(LinkTelegramTest, LinkKeyFailuresLeaveTheKeysBeforeThemWritten)
{
    // The octets reveal the order of writing. A bad AdditionalInfo leaves the source at 0 although
    // Source comes earlier in the entries, so the function's own order counts: message code,
    // additional information, source, destination, then the system broadcast flag, with priority
    // and extended frame format after it.
    const struct
    {
        Entries more;
        std::type_index failure;
        const char* octets;
    } rows[] = {
        {{{"Destination", 65536}}, typeid(Poco::RangeException), "29 00 00 00 11 01 00 00 00 00"},
        {{{"Destination", std::string("0x0A03")}}, typeid(Poco::SyntaxException), "29 00 00 00 11 01 00 00 00 00"},
        {{{"Destination", -1}}, typeid(Poco::RangeException), "29 00 00 00 11 01 00 00 00 00"},
        {{{"Destination", Bytes{1, 2}}}, typeid(Poco::BadCastException), "29 00 00 00 11 01 00 00 00 00"},
        {{{"AdditionalInfo", std::string("AA BB")}}, typeid(Poco::BadCastException), "29 00 00 00 00 00 00 00 00 00"},
        {{{"Priority", 256}, {"HopCount", std::string("six")}}, typeid(Poco::RangeException),
         "29 00 10 00 11 01 00 00 00 00"},
        {{{"ExtendedFrameFormat", std::string()}}, typeid(Poco::SyntaxException), "29 00 10 00 11 01 00 00 00 00"},
    };
    for (const auto& row : rows)
    {
        Entries entries = Written;
        entries.insert(entries.end(), row.more.begin(), row.more.end());
        SCOPED_TRACE(row.octets);
        LPDU frame;
        EXPECT_EQ(outcomeOf([&] { createTelegram_LL(frame, collectionOf(entries)); }).type, row.failure);
        EXPECT_EQ(hexText(frame.getVector()), row.octets);
    }
}

TEST(LinkTelegramTest, AdditionalInformationAboveItsOneOctetLengthIsRefusedWithTheFrameUnchanged)
{
    LPDU frame;
    createTelegram_LL(frame, collectionOf({{"AdditionalInfo", Bytes{0xAA, 0xBB, 0xCC}}, {"Source", 0x1101}}));
    const Bytes before = frame.getVector();
    // The message code comes before the additional information and so is already written when the
    // 256 octets are refused; that is why octet 0 is left out of the comparison below.
    const Outcome refused = outcomeOf([&] {
        createTelegram_LL(frame, collectionOf({{"MessageCode", 0x29}, {"AdditionalInfo", filled(256, 0xA5)}}));
    });
    EXPECT_EQ(refused.type, typeid(Poco::RangeException));
    const Bytes after = frame.getVector();
    EXPECT_EQ(after.at(0), 0x29);
    EXPECT_EQ(Bytes(after.begin() + 1, after.end()), Bytes(before.begin() + 1, before.end()));

    // 255 octets fit the length octet but not a default frame's room of 256 octets
    const Bytes fitting = frame.getVector();
    // 255 + 10 octets make 265, above the 256 of room. No MessageCode key is given this time, so
    // the frame must match as a whole.
    EXPECT_EQ(outcomeOf([&] { createTelegram_LL(frame, collectionOf({{"AdditionalInfo", filled(255, 0xA5)}})); }).type,
              typeid(OutOfBoundsException));
    EXPECT_EQ(frame.getVector(), fitting);
    createTelegram_LL(frame, collectionOf({{"AdditionalInfo", filled(246, 0xA5)}}));
    EXPECT_EQ(frame.getAdditionalInfoLength(), 246);
    EXPECT_EQ(frame.getSize(), 256u);
    EXPECT_EQ(frame.getSource(), 0x1101);
}

TEST(LinkTelegramTest, TransportServicesWriteTheirPatternAndTheirFields)
{
    // Marks a field that the service leaves as the link keys wrote it; -1 cannot be a real value
    // of either field.
    constexpr int Kept = -1;
    const struct
    {
        const char* service;
        std::uint8_t tpci;
        int addressType;
        int systemBroadcast;
        std::uint16_t destination;
    } rows[] = {
        {"DataGroup", 0x03, 1, Kept, 0x0A03},
        {"DataTagGroup", 0x07, Kept, Kept, 0x0A03},
        {"DataBroadcast", 0x03, 1, Kept, 0},
        {"DataSystemBroadcast", 0x03, 1, 0, 0},
        {"DataIndividual", 0x03, 0, Kept, 0x0A03},
        {"DataConnected", 0x57, Kept, Kept, 0x0A03},
        {"Connect", 0x80, Kept, Kept, 0x0A03},
        {"Disconnect", 0x81, Kept, Kept, 0x0A03},
        {"Ack", 0xD6, Kept, Kept, 0x0A03},
        {"Nack", 0xD7, Kept, Kept, 0x0A03},
        {"datagroup", 0x03, Kept, Kept, 0x0A03},
        {"", 0x03, Kept, Kept, 0x0A03},
    };
    // Both starting address types are tried, because a service that sets the type would look the
    // same as one that keeps it if the start already matched.
    for (const auto& row : rows)
        for (const int addressType : {0, 1})
        {
            SCOPED_TRACE(std::string(row.service) + " from address type " + std::to_string(addressType));
            LPDU frame;
            // The two low bits are set beforehand to show which services keep them. SeqNo 0x15 is
            // cut to 5, 0x14 in place. DataConnected keeps the low bits: 0x40 | 0x14 | 0x03 =
            // 0x57. Ack overwrites them with its own: 0xC2 | 0x14 = 0xD6.
            frame.getTpdu().setControlData(3);
            createTelegram_TL(frame, row.service,
                              collectionOf({{"Destination", 0x0A03},
                                            {"DestinationAddressType", addressType},
                                            {"SeqNo", 0x15}})); // only the low 4 bits count
            EXPECT_EQ(frame.getTpdu().get(0), row.tpci);
            EXPECT_EQ(frame.getControlField2().getDestinationAddressType(),
                      row.addressType == Kept ? addressType : row.addressType);
            EXPECT_EQ(frame.getControlField1().getSystemBroadcastFlag(),
                      row.systemBroadcast == Kept ? 1 : row.systemBroadcast);
            // Broadcast services put 0 over the destination 0x0A03 from the collection, so the
            // service's own fields are written after the link keys. Names that match no service,
            // including the wrong case and the empty name, leave just the link fields.
            EXPECT_EQ(frame.getDestination(), row.destination);
            EXPECT_EQ(frame.getSize(), 10u);
        }

    LPDU connected;
    createTelegram_TL(connected, "DataConnected", collectionOf({{"SeqNo", 3}}));
    EXPECT_EQ(connected.getTpdu().get(0) >> 2, 0b010011);
    LPDU unnumbered;
    createTelegram_TL(unnumbered, "Ack", PropertyCollection());
    EXPECT_EQ(unnumbered.getTpdu().get(0), 0xC2);
}

TEST(LinkTelegramTest, SequenceNumberIsReadForEveryServiceName)
{
    // An empty SeqNo is an error, unlike an empty MessageCode or Source, which the link function
    // passes over.
    const struct
    {
        Poco::Dynamic::Var seqNo;
        std::type_index failure;
    } rows[] = {
        {256, typeid(Poco::RangeException)},
        {std::string("three"), typeid(Poco::SyntaxException)},
        {Poco::Dynamic::Var(), typeid(Poco::InvalidAccessException)},
        {Bytes{3}, typeid(Poco::BadCastException)},
    };
    for (const auto& row : rows)
        for (const char* service : {"Ack", "DataGroup", "no such service"})
        {
            SCOPED_TRACE(service);
            LPDU frame;
            const PropertyCollection c = collectionOf({{"MessageCode", 0x29}, {"Source", 0x1101}, {"SeqNo", row.seqNo}});
            EXPECT_EQ(outcomeOf([&] { createTelegram_TL(frame, service, c); }).type, row.failure);
            // The link fields are there, but the TPCI octet is still 0 and the address type bit
            // that DataGroup sets is clear: the sequence number is read before the service writes
            // its part.
            EXPECT_EQ(hexText(frame.getVector()), WrittenOctets);
        }
}

TEST(LinkTelegramTest, ApplicationPartsArePlacedBehindTheTransportControlOctet)
{
    const Entries link = {{"MessageCode", 0x11},
                          {"AdditionalInfo", Bytes{0xAA, 0xBB}},
                          {"Source", 0x1101},
                          {"Destination", 0x0A03},
                          {"data", 1}};
    LPDU frame;
    createTelegram_AL(frame, "GroupValueWriteShort", collectionOf(link));
    EXPECT_EQ(hexText(frame.getVector()), "11 02 AA BB 10 00 11 01 0A 03 01 00 81");

    // bits 7-2 of the transport control octet stay as the transport service wrote them
    LPDU connected;
    const PropertyCollection c = collectionOf({{"SeqNo", 2}, {"property_id", 11}});
    // This leaves 0x40 | 2 << 2 = 0x48 in the transport control octet, and the application call
    // then merges in the APCI bits 11 to make 0x4B.
    createTelegram_TL(connected, "DataConnected", c);
    createTelegram_AL(connected, "PropertyValueRead", c);
    EXPECT_EQ(hexText(connected.getVector()), "00 00 10 00 00 00 00 00 05 4B D5 00 0B 10 01");

    // an unknown telegram leaves the frame ending with its transport control octet
    createTelegram_AL(connected, "PropertyValueReed", c);
    // The APDU of the call before is dropped and the NPDU length goes back to 0, but the whole
    // octet 0x4B stays, its two APCI bits included.
    EXPECT_EQ(hexText(connected.getVector()), "00 00 10 00 00 00 00 00 00 4B");
}

TEST(LinkTelegramTest, ApplicationPartsThatDoNotFitFailAfterTheLinkKeys)
{
    // The names paired with BufferTooSmallException build a part too short for an APCI. For
    // APCILong two octets come before the data: 255 data octets make 257, whose length 256
    // overflows the NPDU octet; 254 make 256, which the octet can count but which end at 265,
    // beyond the 256 of room.
    const struct
    {
        const char* telegram;
        Entries more;
        std::type_index failure;
    } rows[] = {
        {"ControlField1", {}, typeid(BufferTooSmallException)},
        {"ControlField2", {}, typeid(BufferTooSmallException)},
        {"MResetInd", {}, typeid(BufferTooSmallException)},
        {"MResetReq", {}, typeid(BufferTooSmallException)},
        {"NPDU", {}, typeid(BufferTooSmallException)},
        {"SCF", {}, typeid(BufferTooSmallException)},
        {"TPDU", {}, typeid(BufferTooSmallException)},
        {"GenericMessage", {}, typeid(BufferTooSmallException)},
        {"APCILong", {{"data", filled(255, 0xA5)}}, typeid(Poco::RangeException)},  // 257 octets
        {"APCILong", {{"data", filled(254, 0xA5)}}, typeid(OutOfBoundsException)}, // 256, beyond the room
        {"MemoryWrite", {{"number", 300}}, typeid(Poco::RangeException)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.telegram);
        Entries entries = Written;
        entries.insert(entries.end(), row.more.begin(), row.more.end());
        LPDU frame;
        try
        {
            createTelegram_AL(frame, row.telegram, collectionOf(entries));
            ADD_FAILURE() << "built";
        }
        catch (const std::exception& e)
        {
            // typeid on the reference gives the thrown object's own class, so a derived exception
            // would not pass for the expected one.
            EXPECT_EQ(std::type_index(typeid(e)), row.failure);
        }
        EXPECT_EQ(hexText(frame.getVector()), WrittenOctets);
    }

    // a frame with room for the longest APDU that the NPDU length octet counts
    LPDU roomy;
    // One octet is taken off because the last header octet is also the first of the APDU: 9 + 256
    // = 265.
    roomy.setCapacity(LPDU::HeaderSize - 1 + LPDU::MaxApduSize);
    createTelegram_AL(roomy, "APCILong", collectionOf({{"data", filled(254, 0xA5)}}));
    EXPECT_EQ(roomy.getSize(), 265u);
    EXPECT_EQ(roomy.getNpdu().getLength(), 255);
    createTelegram_AL(roomy, "GenericMessage", collectionOf({{"data", Bytes{0x80}}}));
    EXPECT_EQ(hexText(roomy.getVector()), "00 00 10 00 00 00 00 00 01 00 80");
}

namespace {

/// What the peer must show of a link frame built by createTelegram_AL.
struct PeerExpectation
{
    const char* telegram;
    Entries entries;
    const char* source;
    const char* destination;
    const char* priority;
    const char* hopCount;
    const char* length;
    const char* apciField; // cemi.ac for a 4-bit APCI, cemi.ax for a 10-bit one
    const char* apci;
};

Entries withEntries(Entries entries, const Entries& more)
{
    // A key given twice takes its later value, which the rows below rely on: Priority 3 put behind
    // the 1 of the group entries is expected as 3.
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

} // namespace

TEST(LinkTelegramTest, TsharkDissectsLinkFramesBuiltFromProperties)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    const Entries group = {{"MessageCode", 0x11}, {"Source", 0x1101},   {"Destination", 0x0A03},
                           {"DestinationAddressType", 1}, {"Priority", 1}, {"HopCount", 6}, {"FrameTypeFlag", 1}};
    const Entries device = {{"MessageCode", 0x11}, {"Source", 0x11FF},   {"Destination", 0x1105},
                            {"DestinationAddressType", 0}, {"Priority", 0}, {"HopCount", 5}, {"FrameTypeFlag", 1}};
    Bytes twenty(20);
    for (std::size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = static_cast<std::uint8_t>(0x30 + i);
    // The length is the APDU size less one. MemoryWrite has two octets of APCI and number, two of
    // address and three of data, so 7 - 1 = 6; twenty octets of group data make 22 - 1 = 21, sent
    // with FrameTypeFlag 0 as an extended frame.
    const std::vector<PeerExpectation> expected = {
        {"GroupValueWrite", withEntries(group, {{"data", Bytes{0x0C, 0x1F}}}), "0x1101", "0x0a03", "1", "6", "3",
         "cemi.ac", "0x0002"},
        {"GroupValueWriteShort", withEntries(group, {{"data", 1}, {"Priority", 3}}), "0x1101", "0x0a03", "3", "6", "1",
         "cemi.ac", "0x0002"},
        {"PropertyValueRead", withEntries(device, {{"object_index", 0}, {"property_id", 11}}), "0x11ff", "0x1105", "0",
         "5", "5", "cemi.ax", "0x03d5"},
        {"MemoryWrite", withEntries(device, {{"number", 3}, {"address", 0x0100}, {"data", Bytes{1, 2, 3}}}), "0x11ff",
         "0x1105", "0", "5", "6", "cemi.ac", "0x000a"},
        {"AuthorizeRequest", withEntries(device, {{"key", 0x11223344u}}), "0x11ff", "0x1105", "0", "5", "6", "cemi.ax",
         "0x03d1"},
        {"GroupValueWrite", withEntries(group, {{"data", twenty}, {"FrameTypeFlag", 0}, {"HopCount", 7}}), "0x1101",
         "0x0a03", "1", "7", "21", "cemi.ac", "0x0002"},
    };
    std::vector<Bytes> frames;
    for (const PeerExpectation& e : expected)
    {
        LPDU frame;
        createTelegram_AL(frame, e.telegram, collectionOf(e.entries));
        frames.push_back(frame.getVector());
    }
    const std::vector<std::string> fields{"cemi.mc", "cemi.sa", "cemi.da", "cemi.prio", "cemi.hc",
                                          "cemi.len", "cemi.ac", "cemi.ax"};
    const auto dissections = TsharkPeer::dissect(frames, TsharkPeer::Carrier::CemiInTunnelUdp, fields);
    // An assertion and not an expectation, because the loop below uses one index for both lists.
    ASSERT_EQ(dissections.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const PeerExpectation& e = expected[i];
        const TsharkPeer::Dissection& d = dissections[i];
        SCOPED_TRACE(std::string(e.telegram) + " " + hexText(frames[i]) + ":" + d.describe());
        EXPECT_TRUE(d.errors.empty());
        EXPECT_FALSE(d.malformed);
        EXPECT_EQ(d["cemi.mc"], "0x11");
        EXPECT_EQ(d["cemi.sa"], e.source);
        EXPECT_EQ(d["cemi.da"], e.destination);
        EXPECT_EQ(d["cemi.prio"], e.priority);
        EXPECT_EQ(d["cemi.hc"], e.hopCount);
        EXPECT_EQ(d["cemi.len"], e.length);
        EXPECT_EQ(d[e.apciField], e.apci);
    }
}
