/*
 * Converts settings to and from octets, high octet first.
 */
#include "access/ldm/details/BigEndianValue.h"

#include "knx/ByteStream.h"

namespace tarvo::access {

std::vector<std::uint8_t> BigEndianValue::encode(unsigned int value, std::uint8_t width)
{
    std::vector<std::uint8_t> bytes(width);
    knx::writeBigEndian(value, bytes.data(), width);
    return bytes;
}

unsigned int BigEndianValue::decode(const std::vector<std::uint8_t>& data, std::uint8_t width)
{
    // Any width other than 1 is read as two octets: 0x12, 0x34 gives 0x1234.
    return width == 1 ? knx::fromByteStream<std::uint8_t, 1>(data, 0) : knx::fromByteStream<std::uint16_t, 2>(data, 0);
}

} // namespace tarvo::access
