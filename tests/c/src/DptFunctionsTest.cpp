// The datapoint families through their codecs and through the tarvo_dpt_ functions, one table
// per family, and the edges of the C functions: capacities, data lengths, null pointers,
// descriptors and the clock.
#include "DptWays.h"

#include "knx/DatapointCodecs.h"
#include "knx/DatapointTypes.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/LogCapture.h"
#include "tarvo_dpt.h"
#include "tarvo_error.h"

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::test::ErrorCallbackRecorder;
using tarvo::test::errorText;
using tarvo::test::LogCapture;

namespace dpt_functions_test {

// Inside the source's namespace, so that the other sources of a unity batch do not see
// the names of the families' helpers.
using namespace tarvo::test::dpt;

namespace {

using Time = std::tuple<int, int, int, int>;
using Date = std::tuple<int, int, int>;
using Access = std::tuple<unsigned int, bool, bool, bool, bool, unsigned char>;

// The two numbers are the octets on the wire and the bits that count in them. Both are needed
// because the two differ below one octet: DPT 1 fills one octet but has a size of 1 bit, DPT 3 one
// octet and 4 bits.
const auto Dpt1 = family(DatapointTypes::Dpt1, 1, 1, encode_DPT1, decode_DPT1, tarvo_dpt_encode_dpt1,
                         tarvo_dpt_decode_dpt1);
const auto Dpt2 = family(DatapointTypes::Dpt2, 1, 2, encode_DPT2, decode_DPT2, tarvo_dpt_encode_dpt2,
                         tarvo_dpt_decode_dpt2);
const auto Dpt3 = family(DatapointTypes::Dpt3, 1, 4, encode_DPT3, decode_DPT3, tarvo_dpt_encode_dpt3,
                         tarvo_dpt_decode_dpt3);
const auto Dpt4 = family(DatapointTypes::Dpt4, 1, 8, encode_DPT4, decode_DPT4, tarvo_dpt_encode_dpt4,
                         tarvo_dpt_decode_dpt4);
const auto Dpt5 = family(DatapointTypes::Dpt5, 1, 8, encode_DPT5, decode_DPT5, tarvo_dpt_encode_dpt5,
                         tarvo_dpt_decode_dpt5);
const auto Dpt6 = family(DatapointTypes::Dpt6, 1, 8, encode_DPT6, decode_DPT6, tarvo_dpt_encode_dpt6,
                         tarvo_dpt_decode_dpt6);
const auto Dpt7 = family(DatapointTypes::Dpt7, 2, 16, encode_DPT7, decode_DPT7, tarvo_dpt_encode_dpt7,
                         tarvo_dpt_decode_dpt7);
const auto Dpt8 = family(DatapointTypes::Dpt8, 2, 16, encode_DPT8, decode_DPT8, tarvo_dpt_encode_dpt8,
                         tarvo_dpt_decode_dpt8);
const auto Dpt9 = family(DatapointTypes::Dpt9, 2, 16, encode_DPT9, decode_DPT9, tarvo_dpt_encode_dpt9,
                         tarvo_dpt_decode_dpt9);
const auto Dpt10 = family(DatapointTypes::Dpt10, 3, 24, encode_DPT10, decode_DPT10, tarvo_dpt_encode_dpt10,
                          tarvo_dpt_decode_dpt10);
// Three families share the Dpt11 type index and the three-octet layout. They differ in the year
// the caller sees: the _knx form and the plain one take 0..99, the _yyyy form 1990..2089.
const auto Dpt11Knx = family(DatapointTypes::Dpt11, 3, 24, encode_DPT11_knx, decode_DPT11_knx,
                             tarvo_dpt_encode_dpt11_knx, tarvo_dpt_decode_dpt11_knx);
const auto Dpt11 = family(DatapointTypes::Dpt11, 3, 24, encode_DPT11, decode_DPT11, tarvo_dpt_encode_dpt11,
                          tarvo_dpt_decode_dpt11);
const auto Dpt11Yyyy = family(DatapointTypes::Dpt11, 3, 24, encode_DPT11_yyyy, decode_DPT11_yyyy,
                              tarvo_dpt_encode_dpt11_yyyy, tarvo_dpt_decode_dpt11_yyyy);
const auto Dpt12 = family(DatapointTypes::Dpt12, 4, 32, encode_DPT12, decode_DPT12, tarvo_dpt_encode_dpt12,
                          tarvo_dpt_decode_dpt12);
const auto Dpt13 = family(DatapointTypes::Dpt13, 4, 32, encode_DPT13, decode_DPT13, tarvo_dpt_encode_dpt13,
                          tarvo_dpt_decode_dpt13);
const auto Dpt14 = family(DatapointTypes::Dpt14, 4, 32, encode_DPT14, decode_DPT14, tarvo_dpt_encode_dpt14,
                          tarvo_dpt_decode_dpt14);
const auto Dpt15 = family(DatapointTypes::Dpt15, 4, 32, encode_DPT15, decode_DPT15, tarvo_dpt_encode_dpt15,
                          tarvo_dpt_decode_dpt15);
// Fourteen octets of 8 bits give the 112, the widest value in these tables. Buffers and lengths
// meant to fit every family have to allow for it.
const auto Dpt16 = family(DatapointTypes::Dpt16, 14, 112, encode_DPT16, decode_DPT16, tarvo_dpt_encode_dpt16,
                          tarvo_dpt_decode_dpt16);

// Builds the expected octets of a DPT 16 text by padding it with zeros to 14. A longer text would
// be cut here without notice, so callers pass at most 14 characters.
Octets text(const std::string& characters)
{
    Octets octets(characters.begin(), characters.end());
    octets.resize(14, 0);
    return octets;
}

/// What every main type shares at the C interface, with one value of it to encode.
struct MainTypeCase
{
    int mainType;
    std::size_t octets;
    // The value to encode is already bound inside, so tests that loop over the main types need
    // only a buffer and a length.
    std::function<int32_t(uint8_t*, uint32_t*)> encodeC;
    // Drops the decoded value: the erased form serves tests that care only about whether decoding
    // fails.
    std::function<void(const Datapoint&)> decode;
    std::function<int32_t(const uint8_t*, uint32_t, ResultSlots*)> decodeC;
};

// Erases the value types of a family so that main types with different C signatures fit into one
// vector. The tuple type is fixed by the family, which lets the callers write the value as a plain
// braced list.
template <typename... V>
MainTypeCase caseOf(int mainType, const Family<V...>& f, std::tuple<V...> value)
{
    // The lambdas capture the family and the value by copy, so a case stays usable after the
    // temporaries of this call are gone.
    return {mainType, f.octets, [f, value](uint8_t* data, uint32_t* length) { return f.encodeC(data, length, value); },
            [f](const Datapoint& datapoint) { f.decode(datapoint); }, f.decodeC};
}

// One case per main type 1 to 16, for the tests of behaviour that does not depend on the value.
// DPT 11 appears once, in its four-digit-year form.
const std::vector<MainTypeCase>& mainTypes()
{
    // Built at the first call and then shared, so the families at namespace scope are initialised
    // before they are copied into it.
    static const std::vector<MainTypeCase> cases{
        caseOf(1, Dpt1, {true}),
        caseOf(2, Dpt2, {true, true}),
        caseOf(3, Dpt3, {true, 5}),
        caseOf(4, Dpt4, {'K'}),
        caseOf(5, Dpt5, {200}),
        caseOf(6, Dpt6, {-5}),
        caseOf(7, Dpt7, {4711}),
        caseOf(8, Dpt8, {-4711}),
        caseOf(9, Dpt9, {21.0f}),
        caseOf(10, Dpt10, {1, 12, 30, 0}),
        caseOf(11, Dpt11Yyyy, {2024, 2, 29}),
        caseOf(12, Dpt12, {123456789u}),
        caseOf(13, Dpt13, {-123456789}),
        caseOf(14, Dpt14, {3.5f}),
        caseOf(15, Dpt15, {0x123456u, true, false, true, false, 5}),
        caseOf(16, Dpt16, {"ABC"}),
    };
    return cases;
}

} // namespace

TEST(DptFunctions, Dpt1Boolean)
{
    expectRows(Dpt1, {{{true}, {0x01}}, {{false}, {0x00}}});
    // Decoding does not look at bit 0 alone: 0x02 has it clear and still reads as true.
    expectDecodes(Dpt1, {{{0x02}, {true}}, {{0xFF}, {true}}});
}

TEST(DptFunctions, Dpt2ControlledBoolean)
{
    // Bit 1 carries the first value and bit 0 the second, so {true, false} becomes binary 10,
    // which is 0x02.
    expectRows(Dpt2, {{{true, false}, {0x02}}, {{false, true}, {0x01}}, {{true, true}, {0x03}}, {{false, false}, {0x00}}});
    // The upper six bits are ignored: 0xFE ends in binary 10 and 0xFD in 01.
    expectDecodes(Dpt2, {{{0xFE}, {true, false}}, {{0xFD}, {false, true}}});
}

TEST(DptFunctions, Dpt3ControlledStepMasksTheStepCode)
{
    // Bit 3 is the direction and bits 0 to 2 are the step code. A third element in a row is what
    // decoding gives back when it differs from the input: step code 9 is masked with 7 to 1, so
    // the octet is 0x08 | 1 = 0x09 and it reads back as {true, 1}.
    expectRows(Dpt3, {{{true, 7}, {0x0F}},
                      {{false, 3}, {0x03}},
                      {{true, 9}, {0x09}, std::tuple<bool, unsigned char>{true, 1}},
                      {{false, 0xFF}, {0x07}, std::tuple<bool, unsigned char>{false, 7}}});
    // The upper half of the octet is ignored: 0xF5 leaves 0101, direction false and step 5, and
    // 0xF8 leaves 1000, direction true and step 0.
    expectDecodes(Dpt3, {{{0xF5}, {false, 5}}, {{0xF8}, {true, 0}}});
}

TEST(DptFunctions, Dpt4And5TakeTheOctetAsItIs)
{
    // 0xC1 lies beyond ASCII and must pass through unchanged, neither masked to seven bits nor
    // refused.
    expectRows(Dpt4, {{{'A'}, {0x41}}, {{0xC1}, {0xC1}}, {{0}, {0x00}}});
    expectRows(Dpt5, {{{0x80}, {0x80}}, {{0xFF}, {0xFF}}, {{0}, {0x00}}});
}

TEST(DptFunctions, Dpt6SignedOctet)
{
    // Negative values travel in two's complement, so -1 is 0xFF and the lowest value, -128, is
    // 0x80.
    expectRows(Dpt6, {{{-1}, {0xFF}}, {{-128}, {0x80}}, {{127}, {0x7F}}, {{0}, {0x00}}});
}

TEST(DptFunctions, Dpt7And8SixteenBitsBigEndian)
{
    expectRows(Dpt7, {{{0x1234}, {0x12, 0x34}}, {{65535}, {0xFF, 0xFF}}, {{0}, {0x00, 0x00}}});
    // The signed rows include both ends of the range, and 0x1234 gives the same octets as in DPT
    // 7, which pins the octet order apart from the sign.
    expectRows(Dpt8, {{{-2}, {0xFF, 0xFE}}, {{-32768}, {0x80, 0x00}}, {{32767}, {0x7F, 0xFF}}, {{0x1234}, {0x12, 0x34}}});
}

TEST(DptFunctions, Dpt9TwoOctetFloat)
{
    // The value is counted in hundredths as mantissa times 2^exponent, with the sign in bit 15,
    // the exponent in bits 11 to 14 and the mantissa in two's complement. 21.0 is 2100, above the
    // largest mantissa 2047, so it becomes 1050 with exponent 1: 0x0800 | 0x041A = 0x0C1A. The
    // range is lopsided: -20.48 still fits exponent 0 as mantissa -2048, while 20.48 needs
    // exponent 1. -273.0 shows that scaling rounds once: 27300 / 16 = 1706.25 gives 1706 and reads
    // back as -272.96, whereas rounding at every halving would end at 1707.
    expectRows(Dpt9, {
                         {{0.0f}, {0x00, 0x00}},
                         {{0.01f}, {0x00, 0x01}},
                         {{-0.01f}, {0x87, 0xFF}},
                         {{20.47f}, {0x07, 0xFF}},
                         {{20.48f}, {0x0C, 0x00}},
                         {{-20.48f}, {0x80, 0x00}},
                         {{21.0f}, {0x0C, 0x1A}},
                         {{-21.0f}, {0x8B, 0xE6}},
                         {{100.0f}, {0x1C, 0xE2}},
                         // rounding: half away from zero, then the magnitude halved rounding half up
                         {{0.005f}, {0x00, 0x01}, {0.01f}},
                         {{-0.005f}, {0x87, 0xFF}, {-0.01f}},
                         {{-0.004f}, {0x00, 0x00}, {0.0f}},
                         {{20.49f}, {0x0C, 0x01}, {20.5f}},
                         {{-20.49f}, {0x8B, 0xFF}, {-20.5f}},
                         {{-273.0f}, {0xA1, 0x56}, {-272.96f}},
                         // the ends of the range: 0x7FFF stands for invalid data and is never made
                         {{670433.28f}, {0x7F, 0xFE}},
                         {{670597.0f}, {0x7F, 0xFE}, {670433.28f}},
                         {{-671088.64f}, {0xF8, 0x00}},
                     });
    // The upper limit lies where rounding would reach mantissa 2047 at exponent 15, the reserved
    // 0x7FFF. 670597.0 is 2046.4996 steps of 327.68 and still rounds down to 2046, but 670597.12
    // reaches 2046.5 and is refused. On the negative side -671252.5 rounds past -2048. Infinities
    // and NaN must end in the same error.
    expectEncodeFailures(Dpt9, {
                                   {{670597.12f}, 2, "Value out of KNX float16 range"},
                                   {{670760.96f}, 2, "Value out of KNX float16 range"},
                                   {{671088.64f}, 2, "Value out of KNX float16 range"},
                                   {{-671252.5f}, 2, "Value out of KNX float16 range"},
                                   {{1e9f}, 2, "Value out of KNX float16 range"},
                                   {{-1e38f}, 2, "Value out of KNX float16 range"},
                                   {{std::numeric_limits<float>::infinity()}, 2, "Value out of KNX float16 range"},
                                   {{-std::numeric_limits<float>::infinity()}, 2, "Value out of KNX float16 range"},
                                   {{std::numeric_limits<float>::quiet_NaN()}, 2, "Value out of KNX float16 range"},
                               });
    // Only the exact pattern 0x7FFF is refused. Its neighbour 0x7FFE and the negative 0xFFFF are
    // ordinary values, as the rows below show.
    expectDecodeFailures(Dpt9, {{{0x7F, 0xFF}, 2, "Invalid KNX float value"}});
    // 0xFFFF is mantissa -1 with exponent 15, so -1 * 32768 / 100 = -327.68.
    expectDecodes(Dpt9, {{{0x80, 0x00}, {-20.48f}}, {{0xFF, 0xFF}, {-327.68f}}, {{0x7F, 0xFE}, {670433.28f}}});
}

TEST(DptFunctions, Dpt10TimeOfDayMasksEveryField)
{
    // The first octet holds the day in its upper three bits and the hour in the lower five: 7 << 5
    // | 23 = 0xF7. Fields out of range are masked, not refused: day 8 becomes 0, hour -1 becomes
    // 31, minute 64 becomes 0 and second 125 becomes 61. Hour 24 fits its five bits and stays as
    // it is.
    expectRows(Dpt10, {
                          {{7, 23, 59, 59}, {0xF7, 0x3B, 0x3B}},
                          {{2, 13, 45, 30}, {0x4D, 0x2D, 0x1E}},
                          {{0, 0, 0, 0}, {0x00, 0x00, 0x00}},
                          {{0, 24, 0, 0}, {0x18, 0x00, 0x00}},
                          {{8, 1, 2, 3}, {0x01, 0x02, 0x03}, Time{0, 1, 2, 3}},
                          {{1, -1, 0, 0}, {0x3F, 0x00, 0x00}, Time{1, 31, 0, 0}},
                          {{-1, 0, 64, 125}, {0xE0, 0x00, 0x3D}, Time{7, 0, 0, 61}},
                      });
    // With every bit set the unused upper bits of the minute and second octets drop out, leaving
    // 63 each. Decoding does no range check, so hour 31 comes back too.
    expectDecodes(Dpt10, {{{0xFF, 0xFF, 0xFF}, {7, 31, 63, 63}}});
}

TEST(DptFunctions, Dpt11DateWithTheYearAsCarried)
{
    // The tuple runs year, month, day, while the octets run day, month, year. Month and day are
    // masked: 17 & 15 = 1 and 33 & 31 = 1.
    const std::vector<Row<int, int, int>> rows{
        {{90, 1, 1}, {0x01, 0x01, 0x5A}},
        {{89, 12, 31}, {0x1F, 0x0C, 0x59}},
        {{0, 1, 1}, {0x01, 0x01, 0x00}},
        {{99, 12, 31}, {0x1F, 0x0C, 0x63}},
        {{5, 17, 33}, {0x01, 0x01, 0x05}, Date{5, 1, 1}},
    };
    // Unlike month and day, the year is checked against its range, and a bad one fails with code
    // 14 instead of being wrapped.
    const std::vector<EncodeFailure<int, int, int>> failures{
        {{100, 1, 1}, 14, "Expected for year: 0..99. Get: 100"},
        {{-1, 1, 1}, 14, "Expected for year: 0..99. Get: -1"},
        {{INT_MIN, 1, 1}, 14, "Expected for year: 0..99. Get: -2147483648"},
    };
    // Decoding keeps the low seven bits of the year without a range check, so 0xFF gives 127, a
    // year the encoder would refuse.
    const std::vector<DecodeRow<int, int, int>> decodes{
        {{0x01, 0x01, 89}, {89, 1, 1}}, {{0x01, 0x01, 90}, {90, 1, 1}}, {{0xFF, 0xFF, 0xFF}, {127, 15, 31}}};
    // tarvo_dpt_encode_dpt11 and tarvo_dpt_decode_dpt11 are the _knx forms under a second name.
    for (const auto* f : {&Dpt11Knx, &Dpt11})
    {
        expectRows(*f, rows);
        expectEncodeFailures(*f, failures);
        expectDecodes(*f, decodes);
    }
}

TEST(DptFunctions, Dpt11DateWithTheCentury)
{
    // Only the last two digits travel: 1990 is sent as 90 (0x5A) and 2089 as 89 (0x59). The window
    // of a hundred years keeps each two-digit year unambiguous.
    expectRows(Dpt11Yyyy, {
                              {{1990, 1, 1}, {0x01, 0x01, 0x5A}},
                              {{2089, 12, 31}, {0x1F, 0x0C, 0x59}},
                              {{1999, 6, 15}, {0x0F, 0x06, 0x63}},
                              {{2000, 6, 15}, {0x0F, 0x06, 0x00}},
                          });
    // The two years next to the window fail, and so does a bare 89: this form does not complete
    // two-digit years.
    expectEncodeFailures(Dpt11Yyyy, {
                                        {{2090, 1, 1}, 14, "Expected for year: 1990..2089. Get: 2090"},
                                        {{1989, 12, 31}, 14, "Expected for year: 1990..2089. Get: 1989"},
                                        {{89, 1, 1}, 14, "Expected for year: 1990..2089. Get: 89"},
                                    });
    // Carried years below 90 belong to 2000 and those from 90 up to 1900, so 89 gives 2089 and 90
    // gives 1990. Values above 99 simply count on: 100 gives 2000, and 0xFF, masked to 127, gives
    // 2027.
    expectDecodes(Dpt11Yyyy, {
                                 {{0x01, 0x01, 89}, {2089, 1, 1}},
                                 {{0x01, 0x01, 90}, {1990, 1, 1}},
                                 {{0x01, 0x01, 99}, {1999, 1, 1}},
                                 {{0x01, 0x01, 100}, {2000, 1, 1}},
                                 {{0x01, 0x01, 0xFF}, {2027, 1, 1}},
                             });
}

TEST(DptFunctions, Dpt12And13ThirtyTwoBitsBigEndian)
{
    expectRows(Dpt12, {{{0xDEADBEEFu}, {0xDE, 0xAD, 0xBE, 0xEF}}, {{0u}, {0, 0, 0, 0}}});
    // INT_MIN has no positive counterpart, so this row would catch an encoder that negates the
    // value first.
    expectRows(Dpt13, {{{-2}, {0xFF, 0xFF, 0xFF, 0xFE}},
                       {{INT_MIN}, {0x80, 0x00, 0x00, 0x00}},
                       {{0x12345678}, {0x12, 0x34, 0x56, 0x78}}});
}

TEST(DptFunctions, Dpt14FloatBits)
{
    // The octets are the IEEE 754 single-precision bits, highest first. Infinity is a valid value
    // here, whereas DPT 9 refuses it.
    expectRows(Dpt14, {
                          {{1.0f}, {0x3F, 0x80, 0x00, 0x00}},
                          {{1234.5678f}, {0x44, 0x9A, 0x52, 0x2B}},
                          {{-2.0f}, {0xC0, 0x00, 0x00, 0x00}},
                          {{std::numeric_limits<float>::infinity()}, {0x7F, 0x80, 0x00, 0x00}},
                      });
}

TEST(DptFunctions, Dpt14KeepsTheBitsOfNaN)
{
    // A quiet NaN with an extra low bit set, so that a codec replacing it with a default NaN would
    // be noticed. It needs a test of its own because NaN compares unequal to itself, so only the
    // octets can be compared.
    const Octets nan{0x7F, 0xC0, 0x00, 0x01};
    Datapoint datapoint = DatapointFactory::create(DatapointTypes::Dpt14);
    datapoint.setData(nan);
    const float value = decode_DPT14(datapoint);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(std::isnan(std::get<0>(decodedThroughC(Dpt14, nan))));
    encode_DPT14(datapoint, value);
    EXPECT_EQ(datapoint.getData(), nan);
    uint8_t buffer[4];
    uint32_t length = sizeof buffer;
    ASSERT_EQ(tarvo_dpt_encode_dpt14(buffer, &length, value), 0);
    EXPECT_EQ(Octets(buffer, buffer + 4), nan);
}

TEST(DptFunctions, Dpt15AccessData)
{
    // Three octets of access code are followed by one with four flags in bits 7 to 4 and the index
    // in bits 3 to 0: true, false, true, false and 5 give 1010 0101 = 0xA5. Excess bits are
    // dropped: the top octet of 0xFF123456 is lost and index 0x1F becomes 15.
    expectRows(Dpt15, {
                          {{0x123456u, true, false, true, false, 5}, {0x12, 0x34, 0x56, 0xA5}},
                          {{0xFF123456u, true, false, true, false, 5}, {0x12, 0x34, 0x56, 0xA5},
                           Access{0x123456u, true, false, true, false, 5}},
                          {{0u, false, false, false, false, 0x1F}, {0x00, 0x00, 0x00, 0x0F},
                           Access{0u, false, false, false, false, 15}},
                          {{0xFFFFFFu, true, true, true, true, 0}, {0xFF, 0xFF, 0xFF, 0xF0}},
                      });
}

TEST(DptFunctions, Dpt16CharacterString)
{
    // Short texts are filled up with zeros, and a text of exactly 14 characters has no terminator
    // on the wire. The last row holds characters above 0x7F, which pass through as single octets.
    expectRows(Dpt16, {
                          {{"KNX is OK"}, {0x4B, 0x4E, 0x58, 0x20, 0x69, 0x73, 0x20, 0x4F, 0x4B, 0, 0, 0, 0, 0}},
                          {{""}, Octets(14, 0)},
                          {{"ABC"}, text("ABC")},
                          {{"ABCDEFGHIJKLMN"}, text("ABCDEFGHIJKLMN")},
                          {{"\xE4\xF6\xFC"}, {0xE4, 0xF6, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      });
    expectEncodeFailures(Dpt16, {{{"ABCDEFGHIJKLMNO"}, 15, "Invalid string length (max length is 14)"}});
    // The first zero ends the text, whatever follows it: the letters from D on are ignored, and a
    // leading zero gives an empty text.
    expectDecodes(Dpt16, {{{'A', 'B', 0, 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'}, {"AB"}},
                          {{0, 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {""}}});
}

TEST(DptFunctions, Dpt16NullTextFailsBeforeAnythingIsWritten)
{
    ErrorCallbackRecorder recorder;
    uint8_t buffer[14];
    // The pattern filled in beforehand is what makes a stray write visible in the comparison after
    // the call.
    std::memset(buffer, Guard, sizeof buffer);
    uint32_t length = sizeof buffer;
    EXPECT_EQ(tarvo_dpt_encode_dpt16(buffer, &length, nullptr), TARVO_ERROR_UNKNOWN);
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(Octets(buffer, buffer + sizeof buffer), Octets(sizeof buffer, Guard));
    EXPECT_EQ(recorder.take(), std::vector<int32_t>{TARVO_ERROR_UNKNOWN});
    // This text is the C++ standard library's own, from building a std::string out of a null
    // pointer, so it depends on the library in use.
    EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN), "basic_string: construction from null is not valid");
}

TEST(DptFunctions, EncodersFitACapacityOfTheirOctetsAndLogAnOverflow)
{
    for (const MainTypeCase& type : mainTypes())
    {
        SCOPED_TRACE(testing::Message() << "main type " << type.mainType);
        Octets exact(type.octets, Guard);
        // On the way in the length is the capacity in octets. It is not compared after the
        // successful call, because an encoder then stores the size in bits there.
        auto length = static_cast<uint32_t>(type.octets);
        EXPECT_EQ(type.encodeC(exact.data(), &length), 0);
        // Proves that the encoder wrote something. A value in mainTypes() must therefore not
        // encode to octets that all equal the guard.
        EXPECT_NE(exact, Octets(type.octets, Guard));

        // One octet too few and none at all. For the one-octet types both are 0, so that case
        // simply runs twice.
        for (const uint32_t capacity : {static_cast<uint32_t>(type.octets - 1), 0u})
        {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity);
            // Capture and recorder are made anew for each capacity, so exactly one message and one
            // code are expected from the single call below.
            LogCapture log({"tarvo.vantic.dpt"});
            ErrorCallbackRecorder recorder;
            Octets buffer(type.octets, Guard);
            length = capacity;
            EXPECT_EQ(type.encodeC(buffer.data(), &length), TARVO_ERROR_BUFFER_TOO_SMALL);
            // A refused call leaves the capacity as it was and the buffer untouched, so no part of
            // a value is written before the check.
            EXPECT_EQ(length, capacity);
            EXPECT_EQ(buffer, Octets(type.octets, Guard));
            EXPECT_EQ(recorder.take(), std::vector<int32_t>{TARVO_ERROR_BUFFER_TOO_SMALL});
            EXPECT_EQ(errorText(TARVO_ERROR_BUFFER_TOO_SMALL), "tarvoAccess exception: Datapoint Buffer Overflow");
            const auto messages = log.channel().messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_ERROR);
            EXPECT_EQ(messages[0].getText(), "Buffer Overflow: Datapoint Length: " + std::to_string(type.octets) +
                                                 " Buffer Length: " + std::to_string(capacity));
        }
    }
}

TEST(DptFunctions, DecodersRequireTheOctetsOfTheirMainType)
{
    for (const MainTypeCase& type : mainTypes())
    {
        // One octet more than the type needs, so that the overlong case still reads within the
        // array.
        const Octets data(type.octets + 1, 0x01);
        for (const std::size_t length : {std::size_t{0}, type.octets - 1, type.octets + 1})
        {
            SCOPED_TRACE(testing::Message() << "main type " << type.mainType << ", " << length << " octets");
            // The datapoint is a DPT 1 for every main type, so what the decoder is expected to
            // judge is the length of the data and not the type of the datapoint.
            Datapoint datapoint = DatapointFactory::create(DatapointTypes::Dpt1);
            datapoint.setData(Octets(data.begin(), data.begin() + static_cast<long>(length)));
            failureOf([&] { type.decode(datapoint); }, "Invalid data length");

            ResultSlots slots;
            // The C functions report the same failure as a code with a prefixed text, and the
            // result slots must stay unwritten.
            EXPECT_EQ(type.decodeC(data.data(), static_cast<uint32_t>(length), &slots), TARVO_ERROR_DATA_FORMAT);
            EXPECT_TRUE(slots.untouched());
            EXPECT_EQ(errorText(TARVO_ERROR_DATA_FORMAT), "Bad data format: Invalid data length");
        }
        // A length of 0 does not read the data.
        ResultSlots slots;
        // The length is judged before the pointer: null data with length 0 is a format error,
        // while null data with the right length is a null-pointer error in the next test.
        EXPECT_EQ(type.decodeC(nullptr, 0, &slots), TARVO_ERROR_DATA_FORMAT);
        EXPECT_TRUE(slots.untouched());
    }
}

TEST(DptFunctions, NullPointersAreRefusedAndNothingIsWritten)
{
    for (const MainTypeCase& type : mainTypes())
    {
        SCOPED_TRACE(testing::Message() << "main type " << type.mainType);
        Octets buffer(type.octets, Guard);
        // Enough for the widest type, which has 14 octets, so a null pointer is the only reason
        // left for these calls to fail.
        uint32_t length = 16;
        EXPECT_EQ(type.encodeC(nullptr, &length), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data");
        EXPECT_EQ(type.encodeC(buffer.data(), nullptr), TARVO_ERROR_NULL_POINTER);
        EXPECT_EQ(buffer, Octets(type.octets, Guard));
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: length");

        const Octets data(type.octets, 0x01);
        EXPECT_EQ(type.decodeC(data.data(), static_cast<uint32_t>(type.octets), nullptr), TARVO_ERROR_NULL_POINTER);
        // rfind from position 0 tests for a prefix. The end is left open because a decoder with
        // several results adds the number of the null one, as in "result 3" for DPT 10.
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER).rfind("tarvoAccess exception: Null Pointer: result", 0), 0u);
        ResultSlots slots;
        EXPECT_EQ(type.decodeC(nullptr, static_cast<uint32_t>(type.octets), &slots), TARVO_ERROR_NULL_POINTER);
        EXPECT_TRUE(slots.untouched());
        EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: data");
    }
}

TEST(DptFunctions, OneNullResultOfSeveralWritesNoneOfThem)
{
    // Valid octets for day 7, 23:59:59. None of the decoded values is -1, so any result written
    // before the null check would show.
    const uint8_t data[] = {0xF7, 0x3B, 0x3B};
    int day = -1;
    int hour = -1;
    int seconds = -1;
    EXPECT_EQ(tarvo_dpt_decode_dpt10(data, 3, &day, &hour, nullptr, &seconds), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: result 3");
    EXPECT_EQ(day, -1);
    EXPECT_EQ(hour, -1);
    EXPECT_EQ(seconds, -1);

    // Room for 14 characters and the terminator. The call with 13 octets must fail on the length
    // and leave the text as it is.
    char text[15] = "untouched";
    const uint8_t letters[14] = {'A'};
    EXPECT_EQ(tarvo_dpt_decode_dpt16(letters, 14, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_dpt_decode_dpt16(letters, 13, text), TARVO_ERROR_DATA_FORMAT);
    EXPECT_STREQ(text, "untouched");
}

namespace {

struct DescriptorRow
{
    const char* id;
    std::string expectedId; ///< the 13 bytes of the identifier field
    std::string expectedName; ///< the 30 bytes of the name field
    // Set in the rows whose name fills all 30 bytes: the terminating zero then falls on the byte
    // behind the name, at offset 13 + 30 = 43.
    bool reservedCleared; ///< the byte at offset 43 is 0 (else it keeps the caller's)
    uint32_t bits;
};

// Pads with zeros to the full width, so that the comparison covers every byte of the field and not
// just the text before the first zero.
std::string field(const char* characters, std::size_t width)
{
    std::string bytes(characters);
    bytes.resize(width, '\0');
    return bytes;
}

} // namespace

TEST(DptFunctions, DescriptorsCutTheirTextsToTheFields)
{
    // The rows include the edges of the fields: DPST-230-1000 fills the 13 bytes of the identifier
    // without a terminator, and two names fill their 30 bytes. Lookup is case-sensitive, so
    // "dpt-1" is not found and gets the DPT-1 fallback like any unknown or empty identifier. The
    // call still returns 0 then, so callers cannot tell the fallback by the code.
    const DescriptorRow rows[] = {
        {"DPT-1", field("DPT-1", 13), field("1.xxx", 30), false, 1},
        {"DPST-9-1", field("DPST-9-1", 13), field("DPT_Value_Temp", 30), false, 16},
        {"DPT-16", field("DPT-16", 13), field("16.xxx", 30), false, 112},
        {"DPST-230-1000", "DPST-230-1000", field("DPT_MBus_Address", 30), false, 64},
        {"DPST-14-69", field("DPST-14-69", 13), "DPT_Value_Absolute_Temperature", true, 32},
        {"DPST-249-600", field("DPST-249-600", 13), "DPT_Brightness_Colour_Temperat", true, 48},
        // what the table does not hold stands for DPT-1
        {"dpt-1", field("DPT-1", 13), field("1.xxx", 30), false, 1},
        {"DPT-99", field("DPT-1", 13), field("1.xxx", 30), false, 1},
        {"", field("DPT-1", 13), field("1.xxx", 30), false, 1},
    };
    for (const DescriptorRow& row : rows)
    {
        SCOPED_TRACE(row.id);
        dpt_descriptor_t descriptor;
        // A non-zero fill shows that the padding zeros come from the call, and that the reserved
        // byte keeps the caller's value where it is not cleared.
        std::memset(&descriptor, 0x7E, sizeof descriptor);
        ASSERT_EQ(tarvo_dpt_get_dpt_descriptor(row.id, &descriptor), 0);
        EXPECT_EQ(std::string(descriptor.id, sizeof descriptor.id), row.expectedId);
        EXPECT_EQ(std::string(descriptor.name, sizeof descriptor.name), row.expectedName);
        EXPECT_EQ(descriptor.reserved, row.reservedCleared ? 0 : 0x7E);
        EXPECT_EQ(descriptor.size_in_bits, row.bits);
    }
}

TEST(DptFunctions, EveryTypeHasTheDescriptorOfItsDatapoint)
{
    for (int index = 0; index < DatapointTypes::Count; ++index)
    {
        const Datapoint datapoint = DatapointFactory::create(index);
        SCOPED_TRACE(datapoint.getId());
        dpt_descriptor_t descriptor;
        std::memset(&descriptor, 0, sizeof descriptor);
        ASSERT_EQ(tarvo_dpt_get_dpt_descriptor(datapoint.getId().c_str(), &descriptor), 0);
        // A full field has no terminator, so strnlen stops at its width and the expected text is
        // cut to the same width.
        EXPECT_EQ(std::string(descriptor.id, strnlen(descriptor.id, 13)), datapoint.getId().substr(0, 13));
        EXPECT_EQ(std::string(descriptor.name, strnlen(descriptor.name, 30)), datapoint.getName().substr(0, 30));
        EXPECT_EQ(descriptor.size_in_bits, static_cast<uint32_t>(datapoint.getSizeInBits()));
    }
}

TEST(DptFunctions, NullIdentifierOrRecordLeavesTheRecordUntouched)
{
    dpt_descriptor_t descriptor;
    std::memset(&descriptor, 0x7E, sizeof descriptor);
    ErrorCallbackRecorder recorder;
    EXPECT_EQ(tarvo_dpt_get_dpt_descriptor(nullptr, &descriptor), TARVO_ERROR_UNKNOWN);
    EXPECT_EQ(errorText(TARVO_ERROR_UNKNOWN), "basic_string: construction from null is not valid");
    dpt_descriptor_t untouched;
    // Both records are filled with memset, which sets any padding bytes as well. Without that,
    // memcmp over the whole record could differ by chance.
    std::memset(&untouched, 0x7E, sizeof untouched);
    EXPECT_EQ(std::memcmp(&descriptor, &untouched, sizeof descriptor), 0);
    EXPECT_EQ(tarvo_dpt_get_dpt_descriptor("DPT-9", nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: descriptor");
    EXPECT_EQ(recorder.take(), (std::vector<int32_t>{TARVO_ERROR_UNKNOWN, TARVO_ERROR_NULL_POINTER}));
}

namespace {

template <class Clock>
Octets timeOctets(const Clock& now)
{
    // Poco counts the days from Sunday = 0, while DPT 10 has Monday = 1 to Sunday = 7, so only
    // Sunday needs mapping. Wednesday 13:45:30 gives 3 << 5 | 13 = 0x6D, then 0x2D and 0x1E.
    const int day = now.dayOfWeek() == 0 ? 7 : now.dayOfWeek();
    return {static_cast<uint8_t>(day << 5 | now.hour()), static_cast<uint8_t>(now.minute()),
            static_cast<uint8_t>(now.second())};
}

template <class Clock>
Octets dateOctets(const Clock& today)
{
    // Puts the two-digit year last, as DPT 11 does: 29 February 2024 gives 0x1D, 0x02, 0x18.
    return {static_cast<uint8_t>(today.day()), static_cast<uint8_t>(today.month()),
            static_cast<uint8_t>(today.year() % 100)};
}

struct ClockRow
{
    const char* what;
    int index;
    std::function<void(Datapoint&)> encode;
    int32_t (*encodeC)(uint8_t*, uint32_t*);
    uint32_t bits;
    // Reads the clock at each call, in the same zone and layout as the encoder of the row, so that
    // it can be taken right before and right after it.
    std::function<Octets()> now;
};

} // namespace

TEST(DptFunctions, ClockEncodersTakeTheTimeOfTheCall)
{
    const ClockRow rows[] = {
        {"time, local", DatapointTypes::Dpt10, encode_DPT10_Local, tarvo_dpt_encode_dpt10_local, 24,
         [] { return timeOctets(Poco::LocalDateTime()); }},
        {"time, UTC", DatapointTypes::Dpt10, encode_DPT10_UTC, tarvo_dpt_encode_dpt10_utc, 24,
         [] { return timeOctets(Poco::DateTime()); }},
        {"date, local", DatapointTypes::Dpt11, encode_DPT11_Local, tarvo_dpt_encode_dpt11_local, 24,
         [] { return dateOctets(Poco::LocalDateTime()); }},
        {"date, UTC", DatapointTypes::Dpt11, encode_DPT11_UTC, tarvo_dpt_encode_dpt11_utc, 24,
         [] { return dateOctets(Poco::DateTime()); }},
    };
    for (const ClockRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        Datapoint datapoint = DatapointFactory::create(row.index);
        // The clock may tick between the reading and the encoding, so it is read on both sides and
        // either result is accepted. This holds as long as no more than one tick falls between the
        // two readings.
        Octets before = row.now();
        row.encode(datapoint);
        Octets after = row.now();
        EXPECT_TRUE(datapoint.getData() == before || datapoint.getData() == after)
            << testing::PrintToString(datapoint.getData());

        // Larger than the three octets needed, so that a write beyond them lands in guard bytes,
        // which are compared at the end.
        Octets buffer(3 + GuardBytes, Guard);
        auto length = static_cast<uint32_t>(buffer.size());
        before = row.now();
        ASSERT_EQ(row.encodeC(buffer.data(), &length), 0);
        after = row.now();
        // The length goes in as a capacity in octets and comes back as the size in bits, here 24
        // for three octets.
        EXPECT_EQ(length, row.bits);
        const Octets written(buffer.begin(), buffer.begin() + 3);
        EXPECT_TRUE(written == before || written == after) << testing::PrintToString(written);
        EXPECT_EQ(Octets(buffer.begin() + 3, buffer.end()), Octets(GuardBytes, Guard));
    }
}

} // namespace dpt_functions_test
