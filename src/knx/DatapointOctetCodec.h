#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <tuple>

namespace tarvo {
namespace knx {

/// The encodings of the datapoint families on plain octets, each written once: an encoder
/// turns values into the family's octets, a decoder turns them back, one value or a tuple of
/// several in argument order. Octet 0 is the first on the bus; bit 7 is an octet's most
/// significant bit. Nothing here knows a Datapoint: the datapoint codecs (DatapointCodecs.h)
/// and the C interface both stand on these functions.
///
/// Out-of-range values are masked or stored as they are; only the 2-octet float, the year of
/// a date and the length of a character string are checked. Every failure carries the code 0.
class DatapointOctetCodec
{
public:
    DatapointOctetCodec() = delete;

    template <std::size_t N>
    using Octets = std::array<unsigned char, N>;

    /// Family 1, boolean: 0 or 1; any octet but 0 decodes to true.
    static Octets<1> encodeDpt1(bool value);
    static bool decodeDpt1(const Octets<1>& octets);

    /// Family 2, controlled boolean: control in bit 1, value in bit 0.
    static Octets<1> encodeDpt2(bool control, bool value);
    static std::tuple<bool, bool> decodeDpt2(const Octets<1>& octets);

    /// Family 3, controlled 3-bit step: control in bit 3, the step code's low 3 bits in bits 2-0.
    static Octets<1> encodeDpt3(bool control, unsigned char stepCode);
    static std::tuple<bool, unsigned char> decodeDpt3(const Octets<1>& octets);

    /// Families 4 (character), 5 (unsigned, not scaled) and 17 (scene number, bits 7-6 kept):
    /// the octet as it is.
    static Octets<1> encodeOctet(unsigned char value);
    static unsigned char decodeOctet(const Octets<1>& octets);

    /// Family 6: a signed octet in two's complement.
    static Octets<1> encodeDpt6(signed char value);
    static signed char decodeDpt6(const Octets<1>& octets);

    /// Families 7 and 8: 16 bits big-endian, unsigned or two's complement.
    static Octets<2> encodeDpt7(unsigned short value);
    static unsigned short decodeDpt7(const Octets<2>& octets);
    static Octets<2> encodeDpt8(short value);
    static short decodeDpt8(const Octets<2>& octets);

    /// Family 9, the KNX 2-octet float (FloatConverter), high octet first. The raw forms
    /// store the two octets as they are and read them as octet 0 * 256 + octet 1.
    static Octets<2> encodeDpt9(float value);
    static float decodeDpt9(const Octets<2>& octets);
    static Octets<2> encodeDpt9Raw(unsigned char high, unsigned char low);
    static unsigned short decodeDpt9Raw(const Octets<2>& octets);

    /// Family 10, time of day: the day of the week (1 Monday to 7 Sunday, 0 none) in bits 7-5
    /// and the hour in bits 4-0 of octet 0, minutes and seconds in bits 5-0 of octets 1 and 2.
    /// Every field is masked to its bits. The clock forms take the current local or UTC
    /// time, seconds cut.
    static Octets<3> encodeDpt10(int day, int hour, int minutes, int seconds);
    static Octets<3> encodeDpt10Local();
    static Octets<3> encodeDpt10Utc();
    static std::tuple<int, int, int, int> decodeDpt10(const Octets<3>& octets);

    /// Family 11, date: the day in bits 4-0 of octet 0, the month in bits 3-0 of octet 1, the
    /// year 0 to 99 in octet 2 (90 to 99 stand for 1990 to 1999, 0 to 89 for 2000 to 2089).
    /// encodeDpt11 takes the year as carried and throws Poco::RangeException "Expected for
    /// year: 0..99. Get: " and the year for any other; encodeDpt11Yyyy takes 1990 to 2089
    /// ("Expected for year: 1990..2089. Get: " and the year otherwise), and so do the clock
    /// forms with today's local or UTC date. decodeDpt11 gives the year from bits 6-0 of
    /// octet 2; decodeDpt11Yyyy adds 2000 to a year up to 89 and 1900 to any other.
    static Octets<3> encodeDpt11(int year, int month, int day);
    static Octets<3> encodeDpt11Yyyy(int year, int month, int day);
    static Octets<3> encodeDpt11Local();
    static Octets<3> encodeDpt11Utc();
    static std::tuple<int, int, int> decodeDpt11(const Octets<3>& octets);
    static std::tuple<int, int, int> decodeDpt11Yyyy(const Octets<3>& octets);

    /// Families 12 and 13: 32 bits big-endian, unsigned or two's complement.
    static Octets<4> encodeDpt12(unsigned int value);
    static unsigned int decodeDpt12(const Octets<4>& octets);
    static Octets<4> encodeDpt13(int value);
    static int decodeDpt13(const Octets<4>& octets);

    /// Family 14: the bits of an IEEE 754 single-precision float, big-endian; every float,
    /// infinities and NaN included.
    static Octets<4> encodeDpt14(float value);
    static float decodeDpt14(const Octets<4>& octets);

    /// Family 15, access data: bits 23-0 of the access code in octets 0 to 2 (the higher bits
    /// dropped), the four flags in bits 7 to 4 of octet 3 in argument order and the index's low
    /// 4 bits in bits 3-0.
    static Octets<4> encodeDpt15(unsigned int accessCode, bool first, bool second, bool third, bool fourth,
                                 unsigned char index);
    static std::tuple<unsigned int, bool, bool, bool, bool, unsigned char> decodeDpt15(const Octets<4>& octets);

    /// Family 16, character string: at most 14 octets copied as they are (a zero octet too),
    /// zero octets behind them; a longer text throws Poco::DataFormatException "Invalid string
    /// length (max length is 14)". The decoder gives the octets before the first zero octet.
    static constexpr std::size_t MaxTextLength = 14;
    static Octets<MaxTextLength> encodeDpt16(const std::string& text);
    static std::string decodeDpt16(const Octets<MaxTextLength>& octets);

    /// Family 18, scene control: control in bit 7, the scene number's low 6 bits in bits 5-0.
    static Octets<1> encodeDpt18(bool control, unsigned char scene);
    static std::tuple<bool, unsigned char> decodeDpt18(const Octets<1>& octets);

    /// Family 232, colour: red, green and blue, one octet each.
    static Octets<3> encodeDpt232(unsigned char red, unsigned char green, unsigned char blue);
    static std::tuple<unsigned char, unsigned char, unsigned char> decodeDpt232(const Octets<3>& octets);
};

} // namespace knx
} // namespace tarvo
