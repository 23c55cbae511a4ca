// The codecs that only the class interface has (families 17, 18 and 232, the raw 2-octet
// float, the float converter) and what every codec does to its datapoint. The families of the
// C interface go through both ways in tests/c/src/DptFunctionsTest.cpp.
#include "knx/DatapointCodecs.h"
#include "knx/DatapointFactory.h"
#include "knx/DatapointTypes.h"
#include "knx/FloatConverter.h"
#include "knx/KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;

namespace {

using Octets = std::vector<unsigned char>;

// Stores the octets without regard to the one-bit type, which lets the tests hand a decoder data
// of any length.
Datapoint holding(const Octets& octets)
{
    Datapoint datapoint = DatapointFactory::create("DPT-1");
    datapoint.setData(octets);
    return datapoint;
}

} // namespace

TEST(DatapointCodecs, SceneNumberKeepsItsHighBitsAndSceneControlMasksThem)
{
    Datapoint datapoint = DatapointFactory::create("DPT-17");
    // The whole octet is stored: C5 keeps its two high bits, which the scene control codec below
    // would mask.
    encode_DPT17(datapoint, 0xC5);
    EXPECT_EQ(datapoint.getData(), Octets{0xC5});
    EXPECT_EQ(decode_DPT17(datapoint), 0xC5);

    const struct
    {
        bool control;
        unsigned char scene;
        unsigned char octet;
        unsigned char back;
    } rows[] = {{true, 0x45, 0x85, 0x05}, {false, 0x3F, 0x3F, 0x3F}, {true, 0xFF, 0xBF, 0x3F}, {false, 0, 0, 0}};
    // The control flag goes to bit 7 and the scene keeps its low six bits. For 0x45 that is 0x05,
    // and with the flag set the octet is 0x85.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.scene));
        encode_DPT18(datapoint, row.control, row.scene);
        EXPECT_EQ(datapoint.getData(), Octets{row.octet});
        // Both outputs start with values that no row expects, so a decoder that leaves one
        // unwritten fails the test.
        bool control = !row.control;
        unsigned char scene = 0xAA;
        decode_DPT18(datapoint, control, scene);
        EXPECT_EQ(control, row.control);
        EXPECT_EQ(scene, row.back);
    }
    // bit 6 is not read
    bool control = false;
    unsigned char scene = 0;
    // C1 has bits 7, 6 and 0 set, which decodes to control on and scene 1.
    decode_DPT18(holding({0xC1}), control, scene);
    EXPECT_TRUE(control);
    EXPECT_EQ(scene, 0x01);
}

TEST(DatapointCodecs, ColourIsThreeOctetsInOrder)
{
    Datapoint datapoint = DatapointFactory::create("DPT-232");
    encode_DPT232(datapoint, 0x12, 0xAB, 0xFF);
    EXPECT_EQ(datapoint.getData(), (Octets{0x12, 0xAB, 0xFF}));
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    decode_DPT232(datapoint, red, green, blue);
    EXPECT_EQ(red, 0x12);
    EXPECT_EQ(green, 0xAB);
    EXPECT_EQ(blue, 0xFF);
}

TEST(DatapointCodecs, RawTwoOctetFloatStoresAndReadsTheOctetsAsTheyAre)
{
    Datapoint datapoint = DatapointFactory::create(DatapointTypes::Dpt9);
    // 7F FF is the pattern the KNX float reserves for invalid data. The raw pair passes it on as a
    // 16-bit number, high octet first, while the normal decoder throws.
    encode_DPT9_Raw(datapoint, 0x7F, 0xFF);
    EXPECT_EQ(datapoint.getData(), (Octets{0x7F, 0xFF}));
    EXPECT_EQ(decode_DPT9_Raw(datapoint), 32767);
    expectFailure([&] { decode_DPT9(datapoint); }, "Invalid KNX float value");
    EXPECT_EQ(decode_DPT9_Raw(holding({0x0C, 0x1A})), 0x0C1A);
}

TEST(DatapointCodecs, FloatConverterGivesTheLowOctetFirst)
{
    // The value is 0.01 * mantissa * 2^exponent. 2100 does not fit the 11-bit mantissa, so 21.0
    // becomes 1050 (0x41A) with exponent 1, which packs into 0C 1A. The functions that take two
    // octets expect the high one first.
    const FloatConverter::Float2 float2 = FloatConverter::toFloat2FromFloat4(21.0f);
    EXPECT_EQ(float2.low, 0x1A);
    EXPECT_EQ(float2.high, 0x0C);
    EXPECT_EQ(FloatConverter::toFloat4FromFloat2(0x0C, 0x1A), 21.0f);
    // For -21.0 the mantissa is -1050, in two's complement 2048 - 1050 = 998 (0x3E6); sign and
    // exponent 1 make the high octet 8B.
    EXPECT_EQ(FloatConverter::toFloat2(0x8B, 0xE6), -21.0f);
    // the largest exponent with the most negative mantissa
    EXPECT_EQ(FloatConverter::toFloat2(0xF8, 0x00), -671088.64f);
    expectFailure([] { FloatConverter::toFloat2(0x7F, 0xFF); }, "Invalid KNX float value");
    // 0.01 * 2047 * 2^15 is 670760.96, which would be encoded as the reserved 7F FF, so the
    // encoder refuses it.
    expectFailure([] { FloatConverter::toFloat2FromFloat4(670760.96f); }, "Value out of KNX float16 range");
}

// An encoder writes its family's octets whatever type the datapoint was built for, and only them.
TEST(DatapointCodecs, EncodersReplaceTheDataAndNothingElse)
{
    Datapoint datapoint = DatapointFactory::create("DPT-1");
    // Two octets go into a datapoint created for one bit. Its size and id stay, and decoding
    // depends on the stored length, so DPT7 succeeds where DPT1 fails.
    encode_DPT7(datapoint, 0x1234);
    EXPECT_EQ(datapoint.getData(), (Octets{0x12, 0x34}));
    EXPECT_EQ(datapoint.getSizeInBits(), 1);
    EXPECT_EQ(datapoint.getId(), "DPT-1");
    EXPECT_EQ(decode_DPT7(datapoint), 0x1234);
    expectFailure([&] { decode_DPT1(datapoint); }, "Invalid data length");
    EXPECT_EQ(datapoint.getData(), (Octets{0x12, 0x34}));

    encode_DPT16(datapoint, "KNX");
    EXPECT_EQ(datapoint.getData().size(), 14u);
    // The length is checked before the data is replaced, so the earlier text can still be decoded.
    expectFailure([&] { encode_DPT16(datapoint, std::string(15, 'x')); }, "Invalid string length (max length is 14)");
    EXPECT_EQ(decode_DPT16(datapoint), "KNX");
}

TEST(DatapointCodecs, DecodersOfOtherLengthsFail)
{
    const struct
    {
        const char* what;
        Octets octets;
        // Plain function pointers are enough because the lambdas capture nothing; they hide the
        // differing output parameters of the decoders.
        void (*decode)(const Datapoint&);
    } rows[] = {
        {"17, two octets", {1, 2}, [](const Datapoint& d) { decode_DPT17(d); }},
        {"18, none", {}, [](const Datapoint& d) {
             bool control;
             unsigned char scene;
             decode_DPT18(d, control, scene);
         }},
        {"232, four octets", {1, 2, 3, 4}, [](const Datapoint& d) {
             unsigned char r, g, b;
             decode_DPT232(d, r, g, b);
         }},
        {"9 raw, one octet", {1}, [](const Datapoint& d) { decode_DPT9_Raw(d); }},
        {"16, 13 octets", Octets(13, 'A'), [](const Datapoint& d) { decode_DPT16(d); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Lengths above and below the expected one are covered, including no data at all and 13
        // octets for a text of 14.
        const Datapoint datapoint = holding(row.octets);
        expectFailure([&] { row.decode(datapoint); }, "Invalid data length");
    }
}
