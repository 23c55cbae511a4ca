/*
 * Moves one word between value_ and the start of the buffer, reporting size() as the bytes used.
 */
#include "knx/WordFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

std::uint64_t WordFormatter::readImpl(const Buffer& buffer)
{
    value_ = buffer.readWord(0);
    return size();
}

std::uint64_t WordFormatter::writeImpl(Buffer& buffer)
{
    buffer.writeWord(0, value_);
    return size();
}

} // namespace knx
} // namespace tarvo
