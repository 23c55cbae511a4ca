#include "knx/FloatConverter.h"

#include <Poco/Exception.h>

#include <cmath>
#include <cstdint>

namespace tarvo {
namespace knx {

namespace {

constexpr int MaxExponent = 15;
constexpr std::uint32_t MantissaRange = 2048; // 2^11: M runs from -2048 to 2047

/// Rounded products at least this large in magnitude hold no 32-bit integer; they lie far
/// beyond every exponent anyway.
constexpr double IntegerLimit = 2147483648.0;

[[noreturn]] void throwOutOfRange()
{
    throw Poco::Exception("Value out of KNX float16 range");
}

FloatConverter::Float2 pack(bool negative, unsigned exponent, std::uint32_t magnitude)
{
    // A negative M is stored as its 12-bit two's complement: the sign bit and 2048 - |M|.
    const std::uint32_t mantissa = negative ? MantissaRange - magnitude : magnitude;
    const unsigned sign = negative ? 0x80u : 0x00u;
    return {static_cast<unsigned char>(mantissa & 0xFFu),
            static_cast<unsigned char>(sign | exponent << 3 | mantissa >> 8)};
}

} // namespace

FloatConverter::Float2 FloatConverter::toFloat2FromFloat4(float value)
{
    const float product = value * 100.0f;
    const double rounded = product > 0 ? static_cast<double>(product) + 0.5 : static_cast<double>(product) - 0.5;
    // NaN fails the comparison too; the check comes before the conversion to an integer.
    if (!(std::fabs(rounded) < IntegerLimit))
        throwOutOfRange();
    const auto m = static_cast<std::int32_t>(rounded);
    const bool negative = m < 0;
    const std::uint32_t a = negative ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(m))
                                     : static_cast<std::uint32_t>(m);
    const std::uint32_t limit = negative ? MantissaRange : MantissaRange - 1;
    if (a <= limit)
        return pack(negative, 0, a);

    // a / 2^E rounded half up, for the smallest E that fits; a < 2^31 ends the search at 31.
    unsigned exponent = 1;
    std::uint32_t r = 0;
    for (;; ++exponent)
    {
        r = (a >> exponent) + ((a >> (exponent - 1)) & 1u);
        if (r <= limit)
            break;
    }
    // The largest positive values would give 0x7FFF, which stands for invalid data.
    if (exponent > MaxExponent || (!negative && exponent == MaxExponent && r == limit))
        throwOutOfRange();
    return pack(negative, exponent, r);
}

float FloatConverter::toFloat4FromFloat2(unsigned char high, unsigned char low)
{
    if (high == 0x7F && low == 0xFF)
        throw Poco::Exception("Invalid KNX float value");
    const int exponent = (high >> 3) & 0x0F;
    int mantissa = (high & 0x07) << 8 | low;
    if ((high & 0x80) != 0)
        mantissa -= static_cast<int>(MantissaRange);
    return static_cast<float>(static_cast<double>(mantissa * (1 << exponent)) / 100.0);
}

float FloatConverter::toFloat2(unsigned char high, unsigned char low)
{
    return toFloat4FromFloat2(high, low);
}

} // namespace knx
} // namespace tarvo
