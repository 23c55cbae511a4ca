#include "knx/cemi/AdditionalInfo.h"

#include "knx/Buffer.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {
namespace cemi {

AdditionalInfo::~AdditionalInfo() = default;

std::uint64_t AdditionalInfo::size() const
{
    return bytes_.size() + 1;
}

bool AdditionalInfo::isValid() const
{
    return true;
}

void AdditionalInfo::setDefaults()
{
    bytes_.clear();
}

std::uint64_t AdditionalInfo::readImpl(const Buffer& buffer)
{
    const std::uint8_t length = buffer.readByte(0);
    if (length == 0)
    {
        bytes_.clear();
        return size();
    }
    const std::uint8_t* data = buffer.readBuffer(1, length);
    bytes_.assign(data, data + length);
    return size();
}

std::uint64_t AdditionalInfo::writeImpl(Buffer& buffer)
{
    if (bytes_.size() > MaxLength)
        throw Poco::InvalidArgumentException("Additional information holds at most 255 bytes");
    buffer.writeByte(0, getLength());
    buffer.writeBuffer(1, bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    return size();
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
