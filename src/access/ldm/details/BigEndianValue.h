#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::access {

/// A setting of one or two octets as an interface stores it, high octet first.
class BigEndianValue
{
public:
    BigEndianValue() = delete;

    /// The low `width` octets of the value.
    static std::vector<std::uint8_t> encode(unsigned int value, std::uint8_t width);
    /// The value in the first `width` (1 or 2) octets; Poco::Exception "Buffer Overrun" when
    /// there are fewer.
    static unsigned int decode(const std::vector<std::uint8_t>& data, std::uint8_t width);
};

} // namespace tarvo::access
