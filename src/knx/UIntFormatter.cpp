#include "knx/UIntFormatter.h"

#include "knx/Buffer.h"
#include "knx/ByteStream.h"

namespace tarvo {
namespace knx {

std::uint64_t UIntFormatter::readImpl(const Buffer& buffer)
{
    value_ = fromByteStream<std::uint32_t, 4>(buffer.getBuffer(), buffer.getBufferSize(), 0);
    return 4;
}

std::uint64_t UIntFormatter::writeImpl(Buffer& buffer)
{
    ByteStreamUnion<std::uint32_t> wire;
    wire.value = value_;
    flipData(wire);
    buffer.writeBuffer(0, wire.bytes, 4);
    return 4;
}

} // namespace knx
} // namespace tarvo
