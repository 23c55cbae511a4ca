#include "knx/TupleFormatterBitWriter.h"

#include "knx/Buffer.h"
#include "knx/ByteStream.h"

#include <array>

namespace tarvo {
namespace knx {

void TupleFormatterBitWriter::write(int octet, int bitOffset, int bitCount, Buffer& buffer, std::uint32_t value)
{
    const auto o = static_cast<std::uint32_t>(octet);
    if (bitOffset == 0 && (bitCount == 8 || bitCount == 16 || bitCount == 32))
    {
        const std::uint32_t len = static_cast<std::uint32_t>(bitCount) / 8;
        writeBigEndian(value, buffer.readBuffer(o, len), len);
        return;
    }
    // Work on a copy of the spanned bytes (at most 5 for 32 bits at offset 7) and write
    // them back whole, so neighbouring fields in the same bytes are preserved.
    const std::uint32_t spanBits = static_cast<std::uint32_t>(bitOffset + bitCount);
    const std::uint32_t spanLen = (spanBits + 7) / 8;
    std::array<std::uint8_t, 8> span{};
    const std::uint8_t* source = buffer.readBuffer(o, spanLen);
    for (std::uint32_t i = 0; i < spanLen; ++i)
        span[i] = source[i];
    for (int j = 0; j < bitCount; ++j)
    {
        const int pos = bitOffset + j;
        const auto mask = static_cast<std::uint8_t>(0x80u >> (pos % 8));
        if ((value >> (bitCount - 1 - j)) & 1u)
            span[pos / 8] |= mask;
        else
            span[pos / 8] &= static_cast<std::uint8_t>(~mask);
    }
    buffer.writeBuffer(o, span.data(), spanLen);
}

} // namespace knx
} // namespace tarvo
