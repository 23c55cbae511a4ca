/*
 * Extracts an unsigned field, most significant bit first, from a position in a buffer. Aligned
 * fields of 8, 16 or 32 bits are read whole as big-endian numbers; others are gathered bit by bit.
 */
#include "knx/TupleFormatterBitReader.h"

#include "knx/Buffer.h"
#include "knx/ByteStream.h"

namespace tarvo {
namespace knx {

std::uint32_t TupleFormatterBitReader::read(int octet, int bitOffset, int bitCount, const Buffer& buffer)
{
    const auto o = static_cast<std::uint32_t>(octet);
    if (bitOffset == 0 && (bitCount == 8 || bitCount == 16 || bitCount == 32))
    {
        const std::uint32_t len = static_cast<std::uint32_t>(bitCount) / 8;
        return static_cast<std::uint32_t>(readBigEndian(buffer.readBuffer(o, len), len));
    }
    std::uint32_t value = 0;
    for (int i = 0; i < bitCount; ++i)
    {
        const std::int64_t d = static_cast<std::int64_t>(octet) * 8 + bitOffset + i;
        const std::uint8_t byte = buffer.readByte(static_cast<std::uint32_t>(d / 8));
        // Bit 0 is the octet's top bit: offset 4 and count 12 over AB CD give 0xBCD.
        if (byte & (0x80u >> (d % 8)))
            value |= 1u << (bitCount - 1 - i);
    }
    return value;
}

} // namespace knx
} // namespace tarvo
