/*
 * Joins the octet encodings of DatapointOctetCodec to the value held by a Datapoint. On the way
 * in, the codec turns the arguments into a fixed-size array and store() writes it; on the way out,
 * decodeFrom() checks the length, copies the octets into such an array and runs the codec's
 * decoder on it. The array size N comes from the codec's signature, so a family's length is not
 * repeated here. The codec runs before store(), so a value it rejects never reaches the datapoint.
 * The functions keep no state of their own.
 */
#include "knx/DatapointCodecs.h"

#include "knx/DatapointOctetCodec.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tarvo {
namespace knx {

namespace {

using Codec = DatapointOctetCodec;

// N is deduced from the array, and the vector is built from those same N octets, so the length
// that setDataChecked() compares matches here.
template <std::size_t N>
void store(Datapoint& datapoint, const Codec::Octets<N>& octets)
{
    setDataChecked(datapoint, std::vector<unsigned char>(octets.begin(), octets.end()), N);
}

/// The family's decoder on the datapoint's octets, which must be exactly as many as it reads.
template <std::size_t N, typename Result>
Result decodeFrom(const Datapoint& datapoint, Result (*decode)(const Codec::Octets<N>&))
{
    // The length check has to precede the copy: copy_n reads N octets without looking at the
    // vector's end. The reference points into the datapoint, so the octets are copied out before
    // decoding.
    const std::vector<unsigned char>& data = getDataChecked(datapoint, N);
    Codec::Octets<N> octets;
    std::copy_n(data.begin(), N, octets.begin());
    // The function pointer fixes both template arguments: Codec::decodeDpt7 gives N = 2 and an
    // unsigned short result. A codec decoder that became overloaded could no longer be deduced
    // here.
    return decode(octets);
}

} // namespace

void encode_DPT1(Datapoint& datapoint, bool value)
{
    store(datapoint, Codec::encodeDpt1(value));
}

// A datapoint newly built with a size of 1 bit holds one zero octet and so decodes to false.
bool decode_DPT1(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt1);
}

// Control true with value false stores 0x02.
void encode_DPT2(Datapoint& datapoint, bool control, bool value)
{
    store(datapoint, Codec::encodeDpt2(control, value));
}

void decode_DPT2(const Datapoint& datapoint, bool& control, bool& value)
{
    // std::tie assigns by position after decodeFrom() has returned, so a failed length check
    // leaves both arguments alone. Both are bool, so the compiler would not notice a swapped
    // order.
    std::tie(control, value) = decodeFrom(datapoint, Codec::decodeDpt2);
}

// Step codes above 7 lose their upper bits: 9 is stored as step 1.
void encode_DPT3(Datapoint& datapoint, bool control, unsigned char stepCode)
{
    store(datapoint, Codec::encodeDpt3(control, stepCode));
}

// 0x0B gives control true and step code 3.
void decode_DPT3(const Datapoint& datapoint, bool& control, unsigned char& stepCode)
{
    std::tie(control, stepCode) = decodeFrom(datapoint, Codec::decodeDpt3);
}

// Shares the plain octet codec with families 5 and 17; codes above 0x7F are stored unchanged.
void encode_DPT4(Datapoint& datapoint, unsigned char character)
{
    store(datapoint, Codec::encodeOctet(character));
}

unsigned char decode_DPT4(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeOctet);
}

// The full range 0 to 255 is taken as it is; scaling to a percentage or an angle is up to the
// caller.
void encode_DPT5(Datapoint& datapoint, unsigned char value)
{
    store(datapoint, Codec::encodeOctet(value));
}

unsigned char decode_DPT5(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeOctet);
}

// -1 is stored as 0xFF.
void encode_DPT6(Datapoint& datapoint, signed char value)
{
    store(datapoint, Codec::encodeDpt6(value));
}

signed char decode_DPT6(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt6);
}

void encode_DPT7(Datapoint& datapoint, unsigned short value)
{
    store(datapoint, Codec::encodeDpt7(value));
}

unsigned short decode_DPT7(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt7);
}

// -2 is stored as 0xFF 0xFE.
void encode_DPT8(Datapoint& datapoint, short value)
{
    store(datapoint, Codec::encodeDpt8(value));
}

short decode_DPT8(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt8);
}

void encode_DPT9(Datapoint& datapoint, float value)
{
    // The range failure arises while the argument is evaluated, before store() is entered.
    store(datapoint, Codec::encodeDpt9(value));
}

// The result may differ slightly from the encoded float, since 16 bits cannot hold every float
// value.
float decode_DPT9(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt9);
}

// No value check happens here, so 0x7F 0xFF can be stored, and decode_DPT9 then throws on it.
void encode_DPT9_Raw(Datapoint& datapoint, unsigned char high, unsigned char low)
{
    store(datapoint, Codec::encodeDpt9Raw(high, low));
}

// Octets 0x0C 0x1A give 0x0C1A, which is 3098.
unsigned short decode_DPT9_Raw(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt9Raw);
}

void encode_DPT10(Datapoint& datapoint, int day, int hour, int minutes, int seconds)
{
    store(datapoint, Codec::encodeDpt10(day, hour, minutes, seconds));
}

// Stores a snapshot of the clock at the call; the datapoint does not advance with time.
void encode_DPT10_Local(Datapoint& datapoint)
{
    store(datapoint, Codec::encodeDpt10Local());
}

void encode_DPT10_UTC(Datapoint& datapoint)
{
    store(datapoint, Codec::encodeDpt10Utc());
}

void decode_DPT10(const Datapoint& datapoint, int& day, int& hour, int& minutes, int& seconds)
{
    // Four ints are matched by position alone, so this order has to follow the codec's tuple.
    std::tie(day, hour, minutes, seconds) = decodeFrom(datapoint, Codec::decodeDpt10);
}

void encode_DPT11_knx(Datapoint& datapoint, int year, int month, int day)
{
    store(datapoint, Codec::encodeDpt11(year, month, day));
}

void encode_DPT11(Datapoint& datapoint, int year, int month, int day)
{
    encode_DPT11_knx(datapoint, year, month, day);
}

// 1995 is stored as 95 and 2024 as 24.
void encode_DPT11_yyyy(Datapoint& datapoint, int year, int month, int day)
{
    store(datapoint, Codec::encodeDpt11Yyyy(year, month, day));
}

// The clock's year passes the same 1990 to 2089 check, so a clock set outside it makes this throw.
void encode_DPT11_Local(Datapoint& datapoint)
{
    store(datapoint, Codec::encodeDpt11Local());
}

void encode_DPT11_UTC(Datapoint& datapoint)
{
    store(datapoint, Codec::encodeDpt11Utc());
}

void decode_DPT11_knx(const Datapoint& datapoint, int& year, int& month, int& day)
{
    std::tie(year, month, day) = decodeFrom(datapoint, Codec::decodeDpt11);
}

void decode_DPT11(const Datapoint& datapoint, int& year, int& month, int& day)
{
    decode_DPT11_knx(datapoint, year, month, day);
}

// Reads the same octets as decode_DPT11_knx; a stored 24 comes back as 2024 instead of 24.
void decode_DPT11_yyyy(const Datapoint& datapoint, int& year, int& month, int& day)
{
    std::tie(year, month, day) = decodeFrom(datapoint, Codec::decodeDpt11Yyyy);
}

void encode_DPT12(Datapoint& datapoint, unsigned int value)
{
    store(datapoint, Codec::encodeDpt12(value));
}

unsigned int decode_DPT12(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt12);
}

void encode_DPT13(Datapoint& datapoint, int value)
{
    store(datapoint, Codec::encodeDpt13(value));
}

int decode_DPT13(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt13);
}

// Unlike family 9 there is no range failure: infinities and NaN are stored too.
void encode_DPT14(Datapoint& datapoint, float value)
{
    store(datapoint, Codec::encodeDpt14(value));
}

float decode_DPT14(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt14);
}

// Access code 0x12345678 is stored as 0x34 0x56 0x78, its top octet dropped.
void encode_DPT15(Datapoint& datapoint, unsigned int accessCode, bool first, bool second, bool third, bool fourth,
                  unsigned char index)
{
    store(datapoint, Codec::encodeDpt15(accessCode, first, second, third, fourth, index));
}

void decode_DPT15(const Datapoint& datapoint, unsigned int& accessCode, bool& first, bool& second, bool& third,
                  bool& fourth, unsigned char& index)
{
    std::tie(accessCode, first, second, third, fourth, index) = decodeFrom(datapoint, Codec::decodeDpt15);
}

// A shorter text still stores 14 octets, the length decode_DPT16 requires.
void encode_DPT16(Datapoint& datapoint, const std::string& text)
{
    store(datapoint, Codec::encodeDpt16(text));
}

std::string decode_DPT16(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeDpt16);
}

// Bits 7-6 survive here, whereas encode_DPT18 masks the scene to 6 bits.
void encode_DPT17(Datapoint& datapoint, unsigned char scene)
{
    store(datapoint, Codec::encodeOctet(scene));
}

unsigned char decode_DPT17(const Datapoint& datapoint)
{
    return decodeFrom(datapoint, Codec::decodeOctet);
}

// Control true with scene 5 stores 0x85.
void encode_DPT18(Datapoint& datapoint, bool control, unsigned char scene)
{
    store(datapoint, Codec::encodeDpt18(control, scene));
}

void decode_DPT18(const Datapoint& datapoint, bool& control, unsigned char& scene)
{
    std::tie(control, scene) = decodeFrom(datapoint, Codec::decodeDpt18);
}

void encode_DPT232(Datapoint& datapoint, unsigned char red, unsigned char green, unsigned char blue)
{
    store(datapoint, Codec::encodeDpt232(red, green, blue));
}

// The octets come back in the order red, green, blue; three equal types make the position the sole
// guide.
void decode_DPT232(const Datapoint& datapoint, unsigned char& red, unsigned char& green, unsigned char& blue)
{
    std::tie(red, green, blue) = decodeFrom(datapoint, Codec::decodeDpt232);
}

} // namespace knx
} // namespace tarvo
