#pragma once

#include "knx/ByteArrayValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {
namespace knx {

/// An IPv4 address in four bytes, network order (byte 0 is the first number of the text).
class IpAddress : public ByteArrayValue<IpAddress, 4>
{
public:
    IpAddress() = default;
    IpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    /// Host-order value, most significant byte first: 0xC0A80101 is 192.168.1.1.
    explicit IpAddress(std::uint32_t value);
    /// The first four bytes; null or fewer than four fail with Poco::RangeException.
    IpAddress(const std::uint8_t* data, std::size_t length);
    /// Dotted text of exactly four numbers (each cut to its low eight bits); any other
    /// number of parts leaves 0.0.0.0; a part that is not a number throws Poco::SyntaxException.
    explicit IpAddress(const std::string& text);

    void assign(std::uint32_t value);

    std::string toString() const;
    std::uint32_t toUInt() const;
    /// 224.0.0.0 to 239.255.255.255.
    bool isMulticastAddress() const;
};

} // namespace knx
} // namespace tarvo
