/*
 * Converts IPv4 addresses between four network-order bytes, a 32-bit number and dotted text. Each
 * conversion goes through the bytes, most significant first, so the host's byte order does not
 * matter.
 */
#include "knx/IpAddress.h"

#include "knx/ByteStream.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo {
namespace knx {

IpAddress::IpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) : ByteArrayValue({a, b, c, d}) {}

IpAddress::IpAddress(std::uint32_t value)
{
    assign(value);
}

IpAddress::IpAddress(const std::uint8_t* data, std::size_t length)
{
    if (data == nullptr || length < Size)
        throw Poco::RangeException("Expected 4 bytes");
    std::copy(data, data + Size, bytes_.begin());
}

IpAddress::IpAddress(const std::string& text)
{
    // No option drops empty parts, so "1..2.3" counts as four and the empty one then throws in the
    // parse.
    const Poco::StringTokenizer parts(text, ".");
    if (parts.count() != Size)
        return;
    // The cast wraps instead of rejecting: 300 is stored as 44.
    for (std::size_t i = 0; i < Size; ++i)
        bytes_[i] = static_cast<std::uint8_t>(Poco::NumberParser::parse(parts[i]));
}

void IpAddress::assign(std::uint32_t value)
{
    writeBigEndian(value, bytes_.data(), Size);
}

std::string IpAddress::toString() const
{
    return fmt::format("{:d}.{:d}.{:d}.{:d}", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
}

std::uint32_t IpAddress::toUInt() const
{
    return static_cast<std::uint32_t>(readBigEndian(bytes_.data(), Size));
}

bool IpAddress::isMulticastAddress() const
{
    // Only the top four bits decide: 239 & 0xF0 is 0xE0 and matches, while 240 gives 0xF0 and does
    // not.
    return (bytes_[0] & 0xF0u) == 0xE0u;
}

} // namespace knx
} // namespace tarvo
