/*
 * Tests telegram types assembled from templates: a frame with its message code, and on top of it
 * an APCI and a payload formatter. The types come from aliases or from a macro that yields a
 * template over the frame type. Telegrams are written and compared octet by octet, read back, and
 * judged by isValid. The tests also show what writing and resetting change in the object itself,
 * and the last one covers a wrapper that reads on construction.
 */
#include "support/TelegramBytes.h"

#include "knx/ApplicationTelegramScaffold.h"
#include "knx/FormatterReader.h"
#include "knx/GenericTelegram.h"
#include "knx/NullFormatter.h"
#include "knx/WordFormatter.h"
#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace tarvo {
namespace knx {

// Catalogue-style declarations: one line per telegram type.
TARVO_KNX_APPLICATION_TELEGRAM(Sample_PropertyRead_Scaffold, 0x3D5, WordFormatter);
TARVO_KNX_APPLICATION_TELEGRAM(Sample_DomainRead_Scaffold, 0x3E1, NullFormatter);
// A short APCI: its low six bits are free for data, which the tests rely on.
TARVO_KNX_APPLICATION_TELEGRAM(Sample_MemoryRead_Scaffold, 0x200, WordFormatter);

} // namespace knx
} // namespace tarvo

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using Request = GenericTelegram<cemi::Frame, 17, false, true>;
using Indication = GenericTelegram<cemi::Frame, 41, false, true>;
using GroupRead = ApplicationTelegramScaffold<Request, 0, NullFormatter>;
using GroupWrite = ApplicationTelegramScaffold<Request, 128, GreedyFormatter>;
using GroupResponseReceived = ApplicationTelegramScaffold<Indication, 64, GreedyFormatter>;

} // namespace

TEST(KnxGenericTelegram, CodeCheckDecidesValidity)
{
    // Reading a foreign code does not throw. The telegram is filled, and isValid reports 0x29
    // against 0x11.
    const Bytes indication = hex("29 00 BC E0 11 01 09 01 01 00 80");
    GenericTelegram<cemi::Frame, 0x11, true, true> request;
    request.read(indication);
    EXPECT_FALSE(request.isValid());

    GenericTelegram<cemi::Frame, 0, true, false> any;
    any.read(indication);
    EXPECT_TRUE(any.isValid());
    EXPECT_EQ(any.getMessageCode(), 0x29);

    // With the payload switch off, no greedy formatter is appended, so the TPCI/APCI part ends the
    // chain.
    GenericTelegram<cemi::Frame, 0x11, false, true> withoutPayload;
    EXPECT_EQ(withoutPayload.getFormatters().back(), &withoutPayload.getTpciApciFormatter());
}

TEST(KnxApplicationTelegramScaffold, GroupValueWriteWithGreedyPayload)
{
    GroupWrite telegram;
    EXPECT_EQ(telegram.getControl1(), 0xBC) << "the greedy payload keeps the frame's broadcast flag";
    telegram.setData(hex("01 02"));
    // Length 03 is not set by the test: writing works it out as one APCI octet plus two data
    // octets.
    const Bytes wire = hex("11 00 BC E0 00 00 00 00 03 00 80 01 02");
    EXPECT_EQ(hexText(written(telegram)), hexText(wire));
    EXPECT_EQ(&telegram.getPayload(), &telegram.getGreedyFormatter()) << "no second payload vector";

    GroupWrite back;
    back.read(wire);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.getData(), hex("01 02"));
}

TEST(KnxApplicationTelegramScaffold, GroupValueReadDefaults)
{
    GroupRead telegram;
    EXPECT_EQ(hexText(written(telegram)), "11 00 BC E0 00 00 00 00 01 00 00");
    EXPECT_TRUE(telegram.isGroupAddress());
    EXPECT_EQ(telegram.getSystemBroadcastFlag(), 1);
}

TEST(KnxApplicationTelegramScaffold, SystemBroadcastDefaultFromTheApci)
{
    Sample_DomainRead_Scaffold<Request> telegram;
    EXPECT_EQ(telegram.getApci(), 0x3E1);
    EXPECT_TRUE(telegram.isGroupAddress());
    EXPECT_EQ(telegram.getSystemBroadcastFlag(), 0);
    // AC is BC with bit 4 cleared, which marks a system broadcast. The ten-bit APCI 0x3E1 is
    // spread over 03 and E1.
    EXPECT_EQ(hexText(written(telegram)), "11 00 AC E0 00 00 00 00 01 03 E1");
}

TEST(KnxApplicationTelegramScaffold, PrepareWriteRestoresTheApci)
{
    GroupWrite groupWrite;
    // Writing puts the type's own APCI back into the telegram itself, not just into the output, so
    // getApci returns 0x080 afterwards. Octet 10 is the low APCI octet.
    groupWrite.setApci(0x040);
    EXPECT_EQ(written(groupWrite)[10], 0x80);
    EXPECT_EQ(groupWrite.getApci(), 0x080);

    Sample_PropertyRead_Scaffold<Request> property;
    property.setApci(0x3D6);
    property.getPayload().set(0x1234);
    EXPECT_EQ(hexText(written(property)), "11 00 BC 60 00 00 00 00 03 03 D5 12 34");
}

TEST(KnxApplicationTelegramScaffold, ShortApciKeepsItsDataBits)
{
    Sample_MemoryRead_Scaffold<Request> telegram;
    telegram.setDestAddress(0x1102);
    // The 5 shares an octet with the low APCI bits, giving 02 05. Restoring 0x200 on write must
    // leave it there.
    telegram.setDataByte(5);
    telegram.getPayload().set(0x0060);
    const Bytes wire = hex("11 00 BC 60 00 00 11 02 03 02 05 00 60");
    EXPECT_EQ(hexText(written(telegram)), hexText(wire));

    Sample_MemoryRead_Scaffold<Request> back;
    back.read(wire);
    EXPECT_TRUE(back.isValid()) << "the data bits are not part of the APCI comparison";
    EXPECT_EQ(back.getDataByte(), 5);
    EXPECT_EQ(back.getPayload().get(), 0x0060);
}

TEST(KnxApplicationTelegramScaffold, ValidityNeedsCodeAndApci)
{
    GroupWrite telegram;
    // The message code 0x11 fits this type, so the APCI alone makes the telegram invalid.
    telegram.read(hex("11 00 BC E0 00 00 00 00 01 00 C0"));
    EXPECT_FALSE(telegram.isValid()) << "APCI 0x0C0 is not a group value write";

    GroupResponseReceived response;
    // 0x41 is APCI 0x040 plus data 1, and length 1 leaves no separate payload octet.
    response.read(hex("29 00 BC E0 11 01 09 01 01 00 41"));
    EXPECT_TRUE(response.isValid());
    EXPECT_TRUE(response.isCompressedData());
    EXPECT_EQ(response.getDataByte(), 1);
    // The same object is read again with a matching APCI but a request code: validity follows the
    // latest octets.
    response.read(hex("11 00 BC E0 11 01 09 01 01 00 41"));
    EXPECT_FALSE(response.isValid()) << "a request is not an indication";
}

TEST(KnxApplicationTelegramScaffold, SetDefaultsKeepsThePayload)
{
    Sample_PropertyRead_Scaffold<Request> telegram;
    // Payload and header fields are moved off their defaults first, so the reset is visible. A
    // caller who wants an empty payload must clear it separately.
    telegram.getPayload().set(0xBEEF);
    telegram.setControl1(0x00);
    telegram.setDestAddress(0x1234);
    telegram.setDefaults();
    EXPECT_EQ(telegram.getControl1(), 0xBC);
    EXPECT_EQ(telegram.getDestAddress(), 0);
    EXPECT_EQ(telegram.getApci(), 0x3D5);
    EXPECT_EQ(telegram.getPayload().get(), 0xBEEF);
}

TEST(KnxFormatterReader, ReadsInItsConstructor)
{
    const Bytes wire = hex("29 00 BC 60 11 02 11 01 03 03 D5 12 34");
    // The reader offers the accessors of the telegram type directly, so no separate read call is
    // needed.
    FormatterReader<Sample_PropertyRead_Scaffold<Indication>> reader(wire);
    EXPECT_TRUE(reader.isValid());
    EXPECT_EQ(reader.getSrcAddress(), 0x1102);
    EXPECT_EQ(reader.getPayload().get(), 0x1234);

    Bytes copy = wire;
    // The same octets under another type: the greedy payload returns 12 34 as raw bytes instead of
    // the word 0x1234.
    FormatterReader<GenericTelegram<cemi::Frame, 41, true, true>> fromView(Buffer(copy.data(), copy.size()));
    EXPECT_TRUE(fromView.isValid());
    EXPECT_EQ(fromView.getData(), hex("12 34"));

    // The word payload needs two octets and finds one. The exception leaves the constructor, so no
    // half-read reader can exist.
    const Bytes shortByOne(wire.begin(), wire.end() - 1);
    expectPocoFailure([&] { FormatterReader<Sample_PropertyRead_Scaffold<Indication>> failing(shortByOne); },
                      "Invalid Buffer");
}
