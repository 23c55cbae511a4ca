#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

class Buffer;

/// Reads one bit field: bitCount (1 to 32) bits starting bitOffset bits after the most
/// significant bit of byte `octet`; the first bit of the field is the most significant
/// bit of the result. Every byte access is checked.
class TupleFormatterBitReader
{
public:
    static std::uint32_t read(int octet, int bitOffset, int bitCount, const Buffer& buffer);
};

} // namespace knx
} // namespace tarvo
