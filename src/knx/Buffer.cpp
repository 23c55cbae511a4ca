#include "knx/Buffer.h"

#include <Poco/Exception.h>

#include <cstring>

namespace tarvo {
namespace knx {

namespace {

[[noreturn]] void throwInvalidBuffer()
{
    throw Poco::Exception("Invalid Buffer", 0);
}

} // namespace

Buffer::Buffer(std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}

Buffer::~Buffer() = default;

void Buffer::setBuffer(std::uint8_t* data, std::uint64_t size)
{
    data_ = data;
    size_ = size;
}

void Buffer::setBuffer(std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        reset();
    else
        setBuffer(bytes.data(), bytes.size());
}

void Buffer::reset()
{
    data_ = nullptr;
    size_ = 0;
}

void Buffer::assign(std::uint8_t value)
{
    if (!isBufferEmpty())
        std::memset(data_, value, size_);
}

void Buffer::validateInRange(std::uint64_t index) const
{
    if (data_ == nullptr || index >= size_)
        throwInvalidBuffer();
}

void Buffer::validateSpan(std::uint32_t pos, std::uint32_t len) const
{
    const std::int64_t last = static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(len) - 1;
    if (last < 0)
        throwInvalidBuffer();
    validateInRange(static_cast<std::uint64_t>(last));
}

std::uint8_t Buffer::readByte(std::uint32_t pos) const
{
    validateInRange(pos);
    return data_[pos];
}

void Buffer::writeByte(std::uint32_t pos, std::uint8_t value)
{
    validateInRange(pos);
    data_[pos] = value;
}

std::uint16_t Buffer::readWord(std::uint32_t pos) const
{
    validateSpan(pos, 2);
    return static_cast<std::uint16_t>((data_[pos] << 8) | data_[pos + 1ull]);
}

void Buffer::writeWord(std::uint32_t pos, std::uint16_t value)
{
    validateSpan(pos, 2);
    data_[pos] = static_cast<std::uint8_t>(value >> 8);
    data_[pos + 1ull] = static_cast<std::uint8_t>(value);
}

const std::uint8_t* Buffer::readBuffer(std::uint32_t pos, std::uint32_t len) const
{
    validateSpan(pos, len);
    return data_ + pos;
}

std::uint8_t* Buffer::readBuffer(std::uint32_t pos, std::uint32_t len)
{
    validateSpan(pos, len);
    return data_ + pos;
}

void Buffer::writeBuffer(std::uint32_t pos, const std::uint8_t* source, std::uint32_t len)
{
    if (source == nullptr || len == 0)
        return;
    validateSpan(pos, len);
    std::memmove(data_ + pos, source, len);
}

} // namespace knx
} // namespace tarvo
