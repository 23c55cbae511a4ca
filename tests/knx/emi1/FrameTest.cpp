/*
 * Checks how an EMI1 frame maps to octets: message code, control, two addresses of two octets
 * each, one octet that packs address type, hop count and length, then the APCI and data.
 */
#include "support/TelegramBytes.h"

#include "knx/GenericTelegram.h"
#include "knx/emi1/AtNpciLength.h"
#include "knx/emi1/Frame.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using AnyEmi = GenericTelegram<emi1::Frame, 0, true, false>;

} // namespace

TEST(KnxEmi1Frame, ReadsAndWritesTheEmiLayout)
{
    const Bytes wire = hex("11 22 33 44 55 66 E1 00 80");
    AnyEmi frame;
    EXPECT_EQ(frame.read(wire), 9u);
    EXPECT_EQ(frame.getMessageCode(), 0x11);
    EXPECT_EQ(frame.getControl(), 0x22);
    EXPECT_EQ(frame.getSrcAddress(), 0x3344);
    EXPECT_EQ(frame.getDestAddress(), 0x5566);
    EXPECT_TRUE(frame.isGroupAddress());
    EXPECT_EQ(frame.getHopCount(), 6);
    EXPECT_EQ(frame.getNpduLength(), 1);
    EXPECT_TRUE(frame.isDataFrame());
    EXPECT_EQ(frame.getApci(), 0x080);

    frame.setData(hex("01 02"));
    Bytes out;
    frame.write(out);
    // Writing derives the length anew as data octets plus one, so 0xE1 becomes 0xE3 while the
    // group bit and hop count stay.
    EXPECT_EQ(hexText(out), "11 22 33 44 55 66 E3 00 80 01 02");

    frame.setDefaults();
    frame.setData(Bytes{});
    // The buffer still holds the eleven octets from above; write replaces them.
    frame.write(out);
    EXPECT_EQ(hexText(out), "11 BC 00 00 00 00 61 00 00");
}

TEST(KnxEmi1Frame, NpduLongerThanTheLengthNibbleIsRefused)
{
    AnyEmi frame;
    // 14 octets plus one give 15, the most that four bits can hold. One more is refused by write,
    // not by setData.
    frame.setData(Bytes(14, 0x01));
    Bytes out;
    frame.write(out);
    EXPECT_EQ(out[6], 0x6F);

    frame.setData(Bytes(15, 0x01));
    expectPocoFailure<Poco::InvalidArgumentException>([&] { frame.write(out); },
                                                      "NPDU length 16 does not fit the EMI length field (at most 15)");
}

TEST(KnxEmi1AtNpciLength, SplitsAndComposesTheOctet)
{
    emi1::AtNpciLength octet;
    EXPECT_EQ(octet.get(), 0x60);
    // 0xD7 is 1101 0111: group bit 1, hop count 101, length 0111.
    octet.set(0xD7);
    EXPECT_TRUE(octet.isGroupAddress());
    EXPECT_EQ(octet.getHopCount(), 5);
    EXPECT_EQ(octet.getNpuLength(), 7);
    octet.setDefaults();
    EXPECT_TRUE(octet.isIndividualAddress());
    EXPECT_EQ(octet.get(), 0x60);
}
