/*
 * Writes the block as its length octet followed by the raw bytes.
 */
#include "knx/cemi/AdditionalInfo.h"

#include "knx/Buffer.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {
namespace cemi {

AdditionalInfo::~AdditionalInfo() = default;

bool AdditionalInfo::isValid() const
{
    return true;
}

void AdditionalInfo::setDefaults()
{
    bytes_.clear();
}

std::uint64_t AdditionalInfo::writeImpl(Buffer& buffer)
{
    // setData() and the mutable getData() accept more than 255 bytes, so the size is checked
    // before anything is written: 256 bytes would announce length 0.
    if (bytes_.size() > MaxLength)
        throw Poco::InvalidArgumentException("Additional information holds at most 255 bytes");
    buffer.writeByte(0, getLength());
    buffer.writeBuffer(1, bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    return size();
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
