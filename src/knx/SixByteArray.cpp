/*
 * Implements a 48-bit number stored as six bytes, most significant first. Increment, decrement and
 * addition convert to a 64-bit integer, calculate, mask the result to 48 bits and write it back
 * through assign.
 */
#include "knx/SixByteArray.h"

#include "knx/ByteStream.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo {
namespace knx {

namespace {

constexpr std::uint64_t kMask48 = (std::uint64_t{1} << 48) - 1;

[[noreturn]] void throwExpectedSixBytes()
{
    throw Poco::RangeException("Expected 6 bytes");
}

} // namespace

SixByteArray::SixByteArray(const std::array<std::uint8_t, Size>& bytes) : ByteArrayValue(bytes) {}

SixByteArray::SixByteArray(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                           std::uint8_t b5)
    : ByteArrayValue({b0, b1, b2, b3, b4, b5})
{
}

SixByteArray::SixByteArray(std::uint64_t value)
{
    assign(value);
}

SixByteArray::SixByteArray(const std::uint8_t* data, std::size_t length)
{
    // The null test comes first, so a null pointer is rejected whatever length says.
    if (data == nullptr || length < Size)
        throwExpectedSixBytes();
    std::copy(data, data + Size, bytes_.begin());
}

SixByteArray::SixByteArray(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() != Size)
        throwExpectedSixBytes();
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SixByteArray::~SixByteArray() = default;

void SixByteArray::assign(std::uint64_t value)
{
    writeBigEndian(value, bytes_.data(), Size);
}

SixByteArray& SixByteArray::operator++()
{
    // FF FF FF FF FF FF plus one is 2^48, which the mask turns into 0.
    assign((toInteger() + 1) & kMask48);
    return *this;
}

SixByteArray& SixByteArray::operator--()
{
    // From 0 the unsigned subtraction wraps to 2^64 - 1, and the mask leaves FF FF FF FF FF FF.
    assign((toInteger() - 1) & kMask48);
    return *this;
}

SixByteArray& SixByteArray::operator+=(unsigned int n)
{
    assign((toInteger() + n) & kMask48);
    return *this;
}

std::int64_t SixByteArray::operator-(const SixByteArray& other) const
{
    // Both values are below 2^48, so the casts and the difference fit; 0 minus 1 gives -1 and does
    // not wrap.
    return static_cast<std::int64_t>(toInteger()) - static_cast<std::int64_t>(other.toInteger());
}

std::string SixByteArray::toString(const std::string& separator) const
{
    std::string text;
    // Counts a separator for each byte, one more than is used.
    text.reserve(Size * (2 + separator.size()));
    for (std::size_t i = 0; i < Size; ++i)
    {
        if (i != 0)
            text += separator;
        text += fmt::format("{:02X}", bytes_[i]);
    }
    return text;
}

std::uint64_t SixByteArray::toInteger() const
{
    return readBigEndian(bytes_.data(), Size);
}

} // namespace knx
} // namespace tarvo
