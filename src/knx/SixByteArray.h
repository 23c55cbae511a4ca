#pragma once

#include "knx/ByteArrayValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {

/// A 48-bit value in six big-endian bytes: KNX serial numbers, RF domain addresses,
/// MAC addresses. Built from bytes it needs six ("Expected 6 bytes", Poco::RangeException).
class SixByteArray : public ByteArrayValue<SixByteArray, 6>
{
public:
    SixByteArray() = default;
    explicit SixByteArray(const std::array<std::uint8_t, Size>& bytes);
    SixByteArray(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5);
    /// The low 48 bits of value.
    explicit SixByteArray(std::uint64_t value);
    /// The first six bytes; at least six are required.
    SixByteArray(const std::uint8_t* data, std::size_t length);
    /// Exactly six bytes are required.
    explicit SixByteArray(const std::vector<std::uint8_t>& bytes);
    SixByteArray(const SixByteArray&) = default;
    SixByteArray& operator=(const SixByteArray&) = default;
    virtual ~SixByteArray();

    /// Plus and minus one modulo 2^48.
    SixByteArray& operator++();
    SixByteArray& operator--();
    /// Plus n modulo 2^48.
    SixByteArray& operator+=(unsigned int n);
    /// This minus other as a signed number.
    std::int64_t operator-(const SixByteArray& other) const;

    /// Each byte as "{:02X}", joined by separator.
    std::string toString(const std::string& separator) const;
    operator std::vector<std::uint8_t>() const { return toVector(); }
    std::uint64_t toInteger() const;

private:
    void assign(std::uint64_t value);
};

} // namespace knx
} // namespace tarvo
