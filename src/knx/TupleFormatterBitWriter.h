#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

class Buffer;

/// Writes one bit field (the layout of TupleFormatterBitReader); bits of the value above
/// bitCount are ignored and every other bit of the touched bytes is kept.
class TupleFormatterBitWriter
{
public:
    static void write(int octet, int bitOffset, int bitCount, Buffer& buffer, std::uint32_t value);
};

} // namespace knx
} // namespace tarvo
