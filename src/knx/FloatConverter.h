#pragma once

namespace tarvo {
namespace knx {

/// Conversion between a single-precision float and the KNX 2-octet float.
///
/// The 2-octet float has a sign in bit 15, an exponent E (0 to 15) in bits 14-11 and a
/// mantissa in bits 10-0; sign and mantissa form a 12-bit two's complement number M, and the
/// value is 0.01 * M * 2^E. The pattern 0x7FFF stands for invalid data.
class FloatConverter
{
public:
    FloatConverter() = delete;

    /// The two octets of a 2-octet float, low octet first.
    struct Float2
    {
        unsigned char low; ///< mantissa bits 7-0
        unsigned char high; ///< sign, exponent, mantissa bits 10-8
    };

    /// The 2-octet float nearest to value: value * 100 (in single precision) rounded half
    /// away from zero, then halved with rounding half up until it fits the mantissa, with the
    /// smallest exponent that does. Throws Poco::Exception "Value out of KNX float16 range"
    /// when no exponent up to 15 holds it, for infinities and NaN, and for the largest values
    /// (from about 670597.12 on) that would give the invalid-data pattern 0x7FFF.
    static Float2 toFloat2FromFloat4(float value);

    /// The value of a 2-octet float; throws Poco::Exception "Invalid KNX float value" for
    /// 0x7F 0xFF.
    static float toFloat4FromFloat2(unsigned char high, unsigned char low);

    /// The same as toFloat4FromFloat2.
    static float toFloat2(unsigned char high, unsigned char low);
};

} // namespace knx
} // namespace tarvo
