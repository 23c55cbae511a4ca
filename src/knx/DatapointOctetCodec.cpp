/*
 * Packs values into bus octets with masks and shifts and unpacks them again. Bit fields are
 * assembled as unsigned numbers and narrowed by octet(), while 16- and 32-bit integers pass
 * through bigEndian() and fromBigEndian(). Signed 16- and 32-bit families cast and reuse the
 * unsigned ones. The clock forms read a Poco clock and hand its fields to the ordinary encoders,
 * so masks and year checks apply to them as well. No state is kept between calls.
 */
#include "knx/DatapointOctetCodec.h"

#include "knx/ByteStream.h"
#include "knx/FloatConverter.h"

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/LocalDateTime.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvo {
namespace knx {

namespace {

template <std::size_t N>
using Octets = DatapointOctetCodec::Octets<N>;

// The explicit cast is needed because brace-initialising an octet array from an unsigned value
// would be a narrowing error.
unsigned char octet(unsigned value)
{
    return static_cast<unsigned char>(value & 0xFFu);
}

/// The low bits of a field, taken as unsigned before any shift (negative fields included).
unsigned bits(int value, unsigned mask)
{
    return static_cast<unsigned>(value) & mask;
}

unsigned flag(bool value, unsigned bit)
{
    return value ? 1u << bit : 0u;
}

bool isSet(unsigned char value, unsigned bit)
{
    // The shift binds tighter than &, so the wanted bit is moved to position 0 before it is
    // tested.
    return (value >> bit & 1u) != 0;
}

// bigEndian<2>(0x1234) gives 0x12 0x34.
template <std::size_t N>
Octets<N> bigEndian(std::uint64_t value)
{
    Octets<N> octets{};
    writeBigEndian(value, octets.data(), N);
    return octets;
}

// The result is 64 bits wide; callers with N of 2 or 4 can narrow it back without loss.
template <std::size_t N>
std::uint64_t fromBigEndian(const Octets<N>& octets)
{
    return readBigEndian(octets.data(), N);
}

// Both bounds are allowed values; 100 against 0..99 ends the message with "Get: 100".
void checkYear(int year, int first, int last)
{
    if (year < first || year > last)
        throw Poco::RangeException(fmt::format("Expected for year: {}..{}. Get: {}", first, last, year));
}

/// The day of the week as family 10 counts it: 1 Monday to 7 Sunday (Poco counts Sunday 0).
int weekday(int dayOfWeek)
{
    return dayOfWeek == 0 ? 7 : dayOfWeek;
}

// A template because Poco's local and UTC clocks are separate classes with the same accessors. All
// fields come from one clock object, so they belong to the same instant.
template <class Clock>
Octets<3> timeOfDay(const Clock& now)
{
    return DatapointOctetCodec::encodeDpt10(weekday(now.dayOfWeek()), now.hour(), now.minute(), now.second());
}

template <class Clock>
Octets<3> date(const Clock& today)
{
    return DatapointOctetCodec::encodeDpt11Yyyy(today.year(), today.month(), today.day());
}

} // namespace

Octets<1> DatapointOctetCodec::encodeDpt1(bool value)
{
    return {octet(flag(value, 0))};
}

bool DatapointOctetCodec::decodeDpt1(const Octets<1>& octets)
{
    return octets[0] != 0;
}

Octets<1> DatapointOctetCodec::encodeDpt2(bool control, bool value)
{
    return {octet(flag(control, 1) | flag(value, 0))};
}

std::tuple<bool, bool> DatapointOctetCodec::decodeDpt2(const Octets<1>& octets)
{
    return {isSet(octets[0], 1), isSet(octets[0], 0)};
}

Octets<1> DatapointOctetCodec::encodeDpt3(bool control, unsigned char stepCode)
{
    // Without the mask, a step code with bit 3 set would switch on the control flag.
    return {octet(flag(control, 3) | (stepCode & 0x07u))};
}

std::tuple<bool, unsigned char> DatapointOctetCodec::decodeDpt3(const Octets<1>& octets)
{
    return {isSet(octets[0], 3), octet(octets[0] & 0x07u)};
}

Octets<1> DatapointOctetCodec::encodeOctet(unsigned char value)
{
    return {value};
}

unsigned char DatapointOctetCodec::decodeOctet(const Octets<1>& octets)
{
    return octets[0];
}

Octets<1> DatapointOctetCodec::encodeDpt6(signed char value)
{
    return {static_cast<unsigned char>(value)};
}

signed char DatapointOctetCodec::decodeDpt6(const Octets<1>& octets)
{
    return static_cast<signed char>(octets[0]);
}

Octets<2> DatapointOctetCodec::encodeDpt7(unsigned short value)
{
    return bigEndian<2>(value);
}

unsigned short DatapointOctetCodec::decodeDpt7(const Octets<2>& octets)
{
    return static_cast<unsigned short>(fromBigEndian(octets));
}

Octets<2> DatapointOctetCodec::encodeDpt8(short value)
{
    // The cast wraps modulo 65536: -2 becomes 65534, hence 0xFF 0xFE.
    return encodeDpt7(static_cast<unsigned short>(value));
}

short DatapointOctetCodec::decodeDpt8(const Octets<2>& octets)
{
    return static_cast<short>(decodeDpt7(octets));
}

Octets<2> DatapointOctetCodec::encodeDpt9(float value)
{
    // The range check lies in the converter; nothing is tested here.
    const FloatConverter::Float2 float2 = FloatConverter::toFloat2FromFloat4(value);
    return encodeDpt9Raw(float2.high, float2.low);
}

float DatapointOctetCodec::decodeDpt9(const Octets<2>& octets)
{
    return FloatConverter::toFloat4FromFloat2(octets[0], octets[1]);
}

Octets<2> DatapointOctetCodec::encodeDpt9Raw(unsigned char high, unsigned char low)
{
    return {high, low};
}

unsigned short DatapointOctetCodec::decodeDpt9Raw(const Octets<2>& octets)
{
    return decodeDpt7(octets);
}

Octets<3> DatapointOctetCodec::encodeDpt10(int day, int hour, int minutes, int seconds)
{
    // Monday 13:45:30 gives 0x2D 0x2D 0x1E, the first octet being 1 << 5 | 13. The masks limit
    // width, not meaning: hour 25 is stored as 25, while hour 33 becomes 1.
    return {octet(bits(day, 0x07u) << 5 | bits(hour, 0x1Fu)), octet(bits(minutes, 0x3Fu)),
            octet(bits(seconds, 0x3Fu))};
}

Octets<3> DatapointOctetCodec::encodeDpt10Local()
{
    return timeOfDay(Poco::LocalDateTime());
}

Octets<3> DatapointOctetCodec::encodeDpt10Utc()
{
    return timeOfDay(Poco::DateTime());
}

std::tuple<int, int, int, int> DatapointOctetCodec::decodeDpt10(const Octets<3>& octets)
{
    // The octet is promoted to a non-negative int, so the shift alone leaves 0 to 7.
    return {octets[0] >> 5, octets[0] & 0x1F, octets[1] & 0x3F, octets[2] & 0x3F};
}

Octets<3> DatapointOctetCodec::encodeDpt11(int year, int month, int day)
{
    // The check comes before the mask, which alone would turn 2024 into 0xE8. Day and month are
    // not checked: month 13 stays 13 and month 17 becomes 1.
    checkYear(year, 0, 99);
    return {octet(bits(day, 0x1Fu)), octet(bits(month, 0x0Fu)), octet(bits(year, 0xFFu))};
}

Octets<3> DatapointOctetCodec::encodeDpt11Yyyy(int year, int month, int day)
{
    checkYear(year, 1990, 2089);
    // Maps 1990 to 90, 1999 to 99, 2000 to 0 and 2089 to 89, so the inner 0 to 99 check passes.
    return encodeDpt11(year >= 2000 ? year - 2000 : year - 1900, month, day);
}

Octets<3> DatapointOctetCodec::encodeDpt11Local()
{
    return date(Poco::LocalDateTime());
}

Octets<3> DatapointOctetCodec::encodeDpt11Utc()
{
    return date(Poco::DateTime());
}

std::tuple<int, int, int> DatapointOctetCodec::decodeDpt11(const Octets<3>& octets)
{
    // The tuple runs year, month, day, the reverse of the octet order; bit 7 of the year octet is
    // ignored.
    return {octets[2] & 0x7F, octets[1] & 0x0F, octets[0] & 0x1F};
}

std::tuple<int, int, int> DatapointOctetCodec::decodeDpt11Yyyy(const Octets<3>& octets)
{
    auto [year, month, day] = decodeDpt11(octets);
    // The century turns between 89, which gives 2089, and 90, which gives 1990.
    return {year <= 89 ? year + 2000 : year + 1900, month, day};
}

Octets<4> DatapointOctetCodec::encodeDpt12(unsigned int value)
{
    return bigEndian<4>(value);
}

unsigned int DatapointOctetCodec::decodeDpt12(const Octets<4>& octets)
{
    return static_cast<unsigned int>(fromBigEndian(octets));
}

Octets<4> DatapointOctetCodec::encodeDpt13(int value)
{
    return encodeDpt12(static_cast<unsigned int>(value));
}

int DatapointOctetCodec::decodeDpt13(const Octets<4>& octets)
{
    return static_cast<int>(decodeDpt12(octets));
}

Octets<4> DatapointOctetCodec::encodeDpt14(float value)
{
    ByteStreamUnion<float> data;
    data.value = value;
    // The flip to bus order has to come before the copy; 1.0 gives 0x3F 0x80 0x00 0x00.
    flipData(data);
    Octets<4> octets;
    std::memcpy(octets.data(), data.bytes, octets.size());
    return octets;
}

float DatapointOctetCodec::decodeDpt14(const Octets<4>& octets)
{
    ByteStreamUnion<float> data;
    std::memcpy(data.bytes, octets.data(), octets.size());
    // The reverse order of encodeDpt14: the bus octets are copied in first and then flipped,
    // before the float is read.
    flipData(data);
    return data.value;
}

Octets<4> DatapointOctetCodec::encodeDpt15(unsigned int accessCode, bool first, bool second, bool third,
                                            bool fourth, unsigned char index)
{
    // The shift pushes out the code's top 8 bits and leaves octet 3 free for flags and index. Code
    // 0x123456 with the first flag alone and index 5 gives 0x12 0x34 0x56 0x85.
    Octets<4> octets = bigEndian<4>(accessCode << 8);
    octets[3] = octet(flag(first, 7) | flag(second, 6) | flag(third, 5) | flag(fourth, 4) | (index & 0x0Fu));
    return octets;
}

std::tuple<unsigned int, bool, bool, bool, bool, unsigned char> DatapointOctetCodec::decodeDpt15(
    const Octets<4>& octets)
{
    const unsigned char last = octets[3];
    // Shifting right by 8 drops the flag octet; the number is unsigned, so a code with bit 23 set
    // gains no sign bits.
    return {decodeDpt12(octets) >> 8,  isSet(last, 7), isSet(last, 6), isSet(last, 5), isSet(last, 4),
            octet(last & 0x0Fu)};
}

Octets<DatapointOctetCodec::MaxTextLength> DatapointOctetCodec::encodeDpt16(const std::string& text)
{
    // Guards the copy below, which would otherwise write past the array.
    if (text.size() > MaxTextLength)
        throw Poco::DataFormatException("Invalid string length (max length is 14)");
    // The zero fill supplies the padding behind a shorter text; a text of 14 octets leaves no zero
    // octet.
    Octets<MaxTextLength> octets{};
    std::copy(text.begin(), text.end(), octets.begin());
    return octets;
}

std::string DatapointOctetCodec::decodeDpt16(const Octets<MaxTextLength>& octets)
{
    // Without a zero octet, find() gives the array's end and all 14 octets are returned.
    const auto end = std::find(octets.begin(), octets.end(), 0);
    return std::string(octets.begin(), end);
}

Octets<1> DatapointOctetCodec::encodeDpt18(bool control, unsigned char scene)
{
    // The mask keeps the scene out of the control bit and leaves bit 6 clear; scene 64 becomes 0.
    return {octet(flag(control, 7) | (scene & 0x3Fu))};
}

std::tuple<bool, unsigned char> DatapointOctetCodec::decodeDpt18(const Octets<1>& octets)
{
    // Bit 6 is ignored: 0xC5 gives control true and scene 5.
    return {isSet(octets[0], 7), octet(octets[0] & 0x3Fu)};
}

Octets<3> DatapointOctetCodec::encodeDpt232(unsigned char red, unsigned char green, unsigned char blue)
{
    return {red, green, blue};
}

std::tuple<unsigned char, unsigned char, unsigned char> DatapointOctetCodec::decodeDpt232(const Octets<3>& octets)
{
    return {octets[0], octets[1], octets[2]};
}

} // namespace knx
} // namespace tarvo
