/*
 * Fills value_ from the first four bytes of the buffer and leaves writing to the integer base
 * class, reporting 4 either way.
 */
#include "knx/UIntFormatter.h"

namespace tarvo {
namespace knx {

std::uint64_t UIntFormatter::readImpl(const Buffer& buffer)
{
    value_ = fromByteStream<std::uint32_t, 4>(buffer.getBuffer(), buffer.getBufferSize(), 0);
    return 4;
}

std::uint64_t UIntFormatter::writeImpl(Buffer& buffer)
{
    IntegerFormatter::writeImpl(buffer);
    return 4;
}

} // namespace knx
} // namespace tarvo
