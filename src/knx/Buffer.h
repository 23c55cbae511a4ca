#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// A non-owning, range-checked window on caller memory; the byte view under every formatter.
/// Words are big-endian. Every checked access that touches a byte at or past the end of the
/// view (or any byte of a null view) throws Poco::Exception "Invalid Buffer" (code 0).
class Buffer
{
public:
    Buffer() = default;
    Buffer(std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    virtual ~Buffer() = default;

    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;

    void setBuffer(std::uint8_t* data, std::uint64_t size)
    {
        data_ = data;
        size_ = size;
    }
    /// Views the vector's bytes; the vector must outlive the view and keep its size.
    void setBuffer(std::vector<std::uint8_t>& bytes);

    std::uint8_t* getBuffer() { return data_; }
    const std::uint8_t* getBuffer() const { return data_; }
    std::uint64_t getBufferSize() const { return size_; }
    bool isBufferEmpty() const { return data_ == nullptr || size_ == 0; }
    void reset()
    {
        data_ = nullptr;
        size_ = 0;
    }

    /// Fills every byte of the view with value.
    void assign(std::uint8_t value);

    // The checked accesses are inline: every field of every telegram goes through them.

    void validateInRange(std::uint64_t index) const
    {
        if (data_ == nullptr || index >= size_)
            throwInvalidBuffer();
    }

    std::uint8_t readByte(std::uint32_t pos) const
    {
        validateInRange(pos);
        return data_[pos];
    }
    void writeByte(std::uint32_t pos, std::uint8_t value)
    {
        validateInRange(pos);
        data_[pos] = value;
    }
    std::uint16_t readWord(std::uint32_t pos) const
    {
        validateSpan(pos, 2);
        return static_cast<std::uint16_t>((data_[pos] << 8) | data_[pos + 1ull]);
    }
    void writeWord(std::uint32_t pos, std::uint16_t value)
    {
        validateSpan(pos, 2);
        data_[pos] = static_cast<std::uint8_t>(value >> 8);
        data_[pos + 1ull] = static_cast<std::uint8_t>(value);
    }

    /// Pointer to byte pos after checking that len bytes from pos lie inside the view.
    /// A length of 0 at position 0 is rejected.
    const std::uint8_t* readBuffer(std::uint32_t pos, std::uint32_t len) const
    {
        validateSpan(pos, len);
        return data_ + pos;
    }
    std::uint8_t* readBuffer(std::uint32_t pos, std::uint32_t len)
    {
        validateSpan(pos, len);
        return data_ + pos;
    }
    /// Copies len bytes to byte pos; does nothing for a null source or a length of 0.
    void writeBuffer(std::uint32_t pos, const std::uint8_t* source, std::uint32_t len);

private:
    [[noreturn]] static void throwInvalidBuffer();

    // The last index is computed in 64 bits, so a huge length can never wrap round
    // into the view.
    void validateSpan(std::uint32_t pos, std::uint32_t len) const
    {
        const std::int64_t last = static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(len) - 1;
        if (last < 0)
            throwInvalidBuffer();
        validateInRange(static_cast<std::uint64_t>(last));
    }

    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};

/// The view the composite formatter hands to each child when it writes.
template <typename B>
class BufferDecorator : public B
{
public:
    using B::B;
    BufferDecorator() = default;
    explicit BufferDecorator(const B& base) : B(base) {}
};

} // namespace knx
} // namespace tarvo
