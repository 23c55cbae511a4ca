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
    writeBigEndian(value_, buffer.readBuffer(0, 4), 4);
    return 4;
}

} // namespace knx
} // namespace tarvo
