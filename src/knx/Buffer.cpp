/*
 * Attaches, fills and copies into memory that the caller keeps owning.
 */
#include "knx/Buffer.h"

#include <Poco/Exception.h>

#include <cstring>

namespace tarvo {
namespace knx {

void Buffer::throwInvalidBuffer()
{
    throw Poco::Exception("Invalid Buffer", 0);
}

void Buffer::setBuffer(std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        reset();
    else
        setBuffer(bytes.data(), bytes.size());
}

void Buffer::assign(std::uint8_t value)
{
    if (!isBufferEmpty())
        std::memset(data_, value, size_);
}

void Buffer::writeBuffer(std::uint32_t pos, const std::uint8_t* source, std::uint32_t len)
{
    // Returning before the range check means an empty write never throws, even past the end.
    if (source == nullptr || len == 0)
        return;
    validateSpan(pos, len);
    // memmove keeps the copy correct when source overlaps the view.
    std::memmove(data_ + pos, source, len);
}

} // namespace knx
} // namespace tarvo
