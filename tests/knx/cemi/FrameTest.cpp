/*
 * Checks the cEMI frame by comparing its fields with exact wire bytes in both directions. Setters
 * fill a frame that is then written, and the bytes are read into a second frame whose getters must
 * agree. Other tests keep one frame across several writes, because the extended-frame mark
 * outlives the payload that caused it. The rest cover failures on short input, a changed child
 * list, transport types and the additional information placed before the control fields.
 */
#include "support/TelegramBytes.h"

#include "knx/ByteFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/AdditionalInfo.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/RfAdditionalInfo.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using LDataReq = GenericTelegram<cemi::Frame, 0x11, true, true>;
using AnyCemi = GenericTelegram<cemi::Frame, 0, true, false>;

} // namespace

TEST(KnxCemiFrame, DefaultLDataReqWritesAndReadsBack)
{
    LDataReq frame;
    // In order: message code, additional info length, two control fields, source and destination
    // of two octets each, NPDU length, then the TPCI and APCI octets. The length is 1 with no
    // payload because it counts the APCI octet but not the TPCI octet.
    EXPECT_EQ(hexText(written(frame)), "11 00 BC 60 00 00 00 00 01 00 00");

    LDataReq back;
    EXPECT_EQ(back.read(hex("11 00 BC 60 00 00 00 00 01 00 00")), 11u);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.getControl1(), 0xBC);
    EXPECT_EQ(back.getControl2(), 0x60);
    EXPECT_EQ(back.getNpduLength(), 1);
    EXPECT_TRUE(back.getData().empty());
}

TEST(KnxCemiFrame, GroupValueWriteBothWays)
{
    LDataReq frame;
    frame.setSrcAddress(0x1101);
    frame.setDestAddress(0x0901);
    // Sets the top bit of the second control field, so the default 60 becomes E0. The bits below
    // it still hold hop count 6.
    frame.setAddressType(1);
    frame.setApci(0x080);
    frame.setData(hex("55"));
    const Bytes wire = hex("11 00 BC E0 11 01 09 01 02 00 80 55");
    EXPECT_EQ(hexText(written(frame)), hexText(wire));

    LDataReq back;
    back.read(wire);
    EXPECT_EQ(back.getSrcAddress(), 0x1101);
    EXPECT_EQ(back.getDestAddress(), 0x0901);
    EXPECT_TRUE(back.isGroupAddress());
    EXPECT_EQ(back.getHopCount(), 6);
    EXPECT_EQ(back.getPriority(), 3);
    EXPECT_EQ(back.getApci(), 0x080);
    // The value 55 has an octet of its own after the APCI, which makes the NPDU length 2.
    EXPECT_FALSE(back.isCompressedData());
    EXPECT_EQ(back.getData(), hex("55"));
    EXPECT_EQ(back.getTransportType(), cemi::Frame::T_Data_Group);
    EXPECT_EQ(written(back), wire);
}

TEST(KnxCemiFrame, AdditionalInformationShiftsTheLaterFields)
{
    LDataReq frame;
    frame.setAdditionalInfoBuffer(hex("03 01"));
    // The octet after the message code gives the length, 2, and moves the first control field from
    // index 2 to index 4.
    const Bytes wire = hex("11 02 03 01 BC 60 00 00 00 00 01 00 00");
    EXPECT_EQ(written(frame), wire);

    AnyCemi back;
    back.read(wire);
    EXPECT_EQ(back.getAdditionalInfoLength(), 2);
    EXPECT_EQ(back.getAdditionalInfoBuffer(), hex("03 01"));
    EXPECT_EQ(back.getControl1(), 0xBC);

    // Raising the length keeps the existing bytes and fills up with zeros.
    frame.setAdditionalInfoLength(4);
    EXPECT_EQ(frame.getAdditionalInfoBuffer(), hex("03 01 00 00"));
}

TEST(KnxCemiFrame, LongTelegramGoesOutExtended)
{
    LDataReq frame;
    // Fifteen payload octets give NPDU length 16, one more than a standard frame can carry. Bit 7
    // of the first control field is cleared to mark the frame extended, so BC becomes 3C, and the
    // total is 11 + 15 = 26 octets.
    frame.setData(Bytes(15, 0xAA));
    const Bytes wire = written(frame);
    EXPECT_EQ(hexText(Bytes(wire.begin(), wire.begin() + 11)), "11 00 3C 60 00 00 00 00 10 00 00");
    EXPECT_EQ(wire.size(), 26u);

    LDataReq back;
    back.read(wire);
    EXPECT_TRUE(back.isExtendedFrame());
    EXPECT_EQ(back.getNpduLength(), 16);
    EXPECT_EQ(back.getData(), Bytes(15, 0xAA));
    EXPECT_EQ(written(back), wire);
}

TEST(KnxCemiFrame, LengthRulesMarkStaysUntilTheCallerTakesItBack)
{
    LDataReq frame;
    frame.setData(Bytes(15, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C);
    // Fourteen octets give NPDU length 15, which would fit a standard frame again, yet the mark
    // remains.
    frame.setData(Bytes(14, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C) << "a shorter telegram leaves the frame extended";
    frame.setData(Bytes(1, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C);

    // Flag value 1 means a standard frame and 0 an extended one.
    frame.setFrameTypeFlag(1);
    EXPECT_EQ(written(frame)[2], 0xBC) << "the caller sets the flag back";
    frame.setData(Bytes(16, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C);
    // The payload survives setDefaults(), so a short one is set before the next write; the old 16
    // octets would call for an extended frame.
    frame.setDefaults();
    frame.setData(Bytes(2, 0x01));
    EXPECT_EQ(written(frame)[2], 0xBC) << "setDefaults() takes the mark back too";

    // A received long telegram reused for a short one stays extended as well.
    LDataReq received;
    frame.setData(Bytes(20, 0x02));
    received.read(written(frame));
    ASSERT_TRUE(received.isExtendedFrame());
    received.setData(Bytes(2, 0x03));
    const Bytes reused = written(received);
    EXPECT_EQ(reused[2], 0x3C);
    EXPECT_EQ(reused[8], 3) << "the NPDU length follows the shorter telegram";
}

TEST(KnxCemiFrame, ExtendedFrameChosenByTheCallerIsKept)
{
    LDataReq frame;
    // Here the caller clears the flag before the length demands it, and the short payload
    // afterwards must not bring it back.
    frame.setFrameTypeFlag(0);
    frame.setData(Bytes(20, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C);
    frame.setData(Bytes(1, 0x01));
    EXPECT_EQ(written(frame)[2], 0x3C);

    LDataReq received;
    received.read(hex("11 00 3C 60 00 00 00 00 02 00 80 01"));
    EXPECT_EQ(written(received)[2], 0x3C) << "a short extended frame as received stays extended";
}

TEST(KnxCemiFrame, NpduLongerThanTheLengthOctetIsRefused)
{
    LDataReq frame;
    // 254 payload octets plus the APCI octet give 255, the highest value one octet can hold. One
    // more gives 256, and the write throws instead of sending a wrapped length.
    frame.setData(Bytes(254, 0x01));
    EXPECT_EQ(written(frame)[8], 0xFF);
    frame.setData(Bytes(255, 0x01));
    Bytes out;
    expectPocoFailure<Poco::InvalidArgumentException>([&] { frame.write(out); },
                                                      "NPDU length 256 does not fit the cEMI length octet (at most 255)");
}

TEST(KnxCemiFrame, TruncatedTelegramFailsAtTheFirstMissingField)
{
    AnyCemi frame;
    // Length 02 announces an APCI octet and one payload octet, but the input ends after the TPCI
    // octet.
    expectPocoFailure([&] { frame.read(hex("11 00 BC E0 11 01 09 01 02 00")); }, "Invalid Buffer");
    EXPECT_EQ(frame.getDestAddress(), 0x0901) << "the fields before the failure hold what was read";
    // Five octets of additional information are announced and two are there.
    expectPocoFailure([&] { frame.read(hex("11 05 01 02")); }, "Invalid Buffer");

    AnyCemi control;
    // The top bit of TPCI octet 81 marks a control frame. Its NPDU length is 0, so the frame ends
    // after ten octets.
    EXPECT_EQ(control.read(hex("11 00 B0 60 11 01 11 02 00 81")), 10u) << "a control frame has no APCI octet";
    EXPECT_TRUE(control.isControlFrame());
}

// A frame reads the fields its constructors appended bound to their classes; once a child was
// put before them or one was removed, it walks the list as any composite does. Both read the
// same bytes into the same fields.
TEST(KnxCemiFrame, RearrangedChildrenAreReadInListOrder)
{
    const Bytes wire = hex("29 00 BC E0 11 01 0A 03 03 00 80 0C");
    AnyCemi plain;
    EXPECT_EQ(plain.read(wire), 12u);

    AnyCemi removed;
    // Taking the last child out and appending it again leaves the order as it was, so the same
    // bytes must give the same fields as in the untouched frame.
    removed.removeFormatter(&removed.getGreedyFormatter());
    removed.addFormatter(&removed.getGreedyFormatter());
    EXPECT_EQ(removed.read(wire), 12u);
    EXPECT_EQ(written(removed), written(plain));
    EXPECT_EQ(removed.getData(), hex("0C"));

    AnyCemi inserted;
    ByteFormatter marker;
    // Index 1 lies directly behind the message code, so the marker takes 7E and the later fields
    // move back by one octet.
    inserted.insertFormatter(&marker, 1);
    EXPECT_EQ(inserted.read(hex("29 7E 00 BC E0 11 01 0A 03 03 00 80 0C")), 13u);
    EXPECT_EQ(marker.get(), 0x7E);
    EXPECT_EQ(inserted.getSrcAddress(), plain.getSrcAddress());
    EXPECT_EQ(inserted.getDestAddress(), plain.getDestAddress());
    EXPECT_EQ(inserted.getApci(), plain.getApci());
    EXPECT_EQ(inserted.getData(), plain.getData());
    // The input stops after the first octet of the destination, and the expected 0x0A03 agrees
    // with the complete read before it.
    expectPocoFailure([&] { inserted.read(hex("29 7E 00 BC E0 11 01 0A")); }, "Invalid Buffer");
    EXPECT_EQ(inserted.getDestAddress(), 0x0A03) << "the fields before the failure hold what was read";
}

TEST(KnxCemiFrame, SetDefaultsKeepsCodeAndPayload)
{
    LDataReq frame;
    frame.setAdditionalInfoBuffer(hex("01"));
    frame.setControl1(0x00);
    frame.setControl2(0xFF);
    frame.setSrcAddress(1);
    frame.setApci(0x3D5);
    frame.setData(hex("AA"));
    // Additional information, control fields, source and APCI return to their defaults. Message
    // code 11 and payload AA stay, which is why the length is 02.
    frame.setDefaults();
    EXPECT_EQ(hexText(written(frame)), "11 00 BC 60 00 00 00 00 02 00 00 AA");
}

TEST(KnxCemiFrame, TransportTypeOfEachService)
{
    struct Case
    {
        const char* wire;
        unsigned type;
    };
    // With the group bit set (E0), destination 0 means broadcast and another address means group.
    // With it clear (60), the TPCI octet decides: 00 is individual and 44, with its numbered bit
    // set, is connected. The last four rows have length 00 and a TPCI octet with the top bit set,
    // whose low two bits separate connect, disconnect, ACK and NACK.
    const Case cases[] = {
        {"29 00 BC E0 11 01 00 00 01 00 80", cemi::Frame::T_Data_Broadcast},
        {"29 00 BC E0 11 01 09 01 01 00 80", cemi::Frame::T_Data_Group},
        {"29 00 BC 60 11 01 11 02 01 00 80", cemi::Frame::T_Data_Individual},
        {"29 00 BC 60 11 01 11 02 01 44 80", cemi::Frame::T_Data_Connected},
        {"29 00 BC 60 11 01 11 02 00 80", cemi::Frame::T_Connect},
        {"29 00 BC 60 11 01 11 02 00 81", cemi::Frame::T_Disconnect},
        {"29 00 BC 60 11 01 11 02 00 C2", cemi::Frame::T_ACK},
        {"29 00 BC 60 11 01 11 02 00 C3", cemi::Frame::T_NACK},
    };
    for (const Case& c : cases)
    {
        AnyCemi frame;
        frame.read(hex(c.wire));
        EXPECT_EQ(frame.getTransportType(), c.type) << c.wire;
    }
}

TEST(KnxCemiAdditionalInfo, ReadsTheAnnouncedBytes)
{
    cemi::AdditionalInfo info;
    EXPECT_EQ(info.read(hex("00")), 1u);
    EXPECT_TRUE(info.getData().empty());
    // The first octet announces two bytes, so three are consumed and CC is left for whatever field
    // comes next.
    EXPECT_EQ(info.read(hex("02 AA BB CC")), 3u);
    EXPECT_EQ(info.getData(), hex("AA BB"));
    expectPocoFailure([&] { info.read(hex("03 AA BB")); }, "Invalid Buffer");

    // The limit is checked on writing: setData() takes 256 bytes, and the failure comes when the
    // length must fit one octet.
    info.setData(Bytes(256, 0));
    Bytes out;
    expectPocoFailure<Poco::InvalidArgumentException>([&] { info.write(out); },
                                                      "Additional information holds at most 255 bytes");
}

TEST(KnxCemiRfAdditionalInfo, FieldsAndValidity)
{
    cemi::RfAdditionalInfo item;
    EXPECT_TRUE(item.isValid());
    item.setRfInfo(0x12);
    item.setAddress(hex("A1 A2 A3 A4 A5 A6"));
    item.setRfLfn(0x34);
    // Item type 02 and length 08 come first; the eight are one info octet, six address octets and
    // one LFN octet.
    EXPECT_EQ(hexText(written(item)), "02 08 12 A1 A2 A3 A4 A5 A6 34");
    expectPocoFailure<Poco::RangeException>([&] { item.setAddress(hex("01 02 03 04 05")); }, "Expected 6 bytes");

    // Reading accepts a foreign item type, so callers have to ask isValid(). setDefaults() puts
    // the expected type back.
    item.read(hex("03 08 00 00 00 00 00 00 00 00"));
    EXPECT_FALSE(item.isValid());
    item.setDefaults();
    EXPECT_TRUE(item.isValid());
}

TEST(KnxCemiRfAdditionalInfo, ExtractsTheDomainAddressOfASystemBroadcast)
{
    const Bytes domain = hex("A1 A2 A3 A4 A5 A6");
    const Bytes untouched = hex("EE");
    struct Case
    {
        std::uint8_t control1;
        Bytes info;
        Bytes expected;
    };
    // AC and BC differ in bit 4, which is clear for a system broadcast. The first row alone meets
    // the three conditions: that bit, the item type and the full length.
    const Case cases[] = {
        {0xAC, hex("02 08 11 A1 A2 A3 A4 A5 A6 22"), domain},
        {0xBC, hex("02 08 11 A1 A2 A3 A4 A5 A6 22"), untouched},  // broadcast, not system broadcast
        {0xAC, hex("02 08 11 A1 A2"), untouched},                 // too short
        {0xAC, hex("07 08 11 A1 A2 A3 A4 A5 A6 22"), untouched},  // another item type
    };
    for (const Case& c : cases)
    {
        AnyCemi frame;
        frame.setControl1(c.control1);
        frame.setAdditionalInfoBuffer(c.info);
        // Starts from a marker value, so a rejected item shows as an address that was not written.
        Bytes address = untouched;
        cemi::extractRfAddress(frame, address);
        EXPECT_EQ(address, c.expected) << hexText(c.info);
    }
}
