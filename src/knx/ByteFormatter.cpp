/*
 * Moves the single octet between value_ and offset 0 of a buffer, and both directions report
 * size().
 */
#include "knx/ByteFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

std::uint64_t ByteFormatter::readImpl(const Buffer& buffer)
{
    value_ = buffer.readByte(0);
    return size();
}

std::uint64_t ByteFormatter::writeImpl(Buffer& buffer)
{
    buffer.writeByte(0, value_);
    return size();
}

} // namespace knx
} // namespace tarvo
