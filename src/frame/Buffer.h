#pragma once

#include "tarvo_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

/// The checked byte store under every frame view.
///
/// A buffer either owns a copy of its bytes or views bytes that belong to someone
/// else (caller memory, a packet's vector, the bytes of an enclosing frame). Every
/// access is checked against the size; a failing call throws OutOfBoundsException
/// (0x7001) or BufferTooSmallException (0x7002) and leaves the buffer unchanged.
/// Writes past the end grow the buffer to exactly the needed size; a view that has
/// to grow first takes an owning copy of the bytes it viewed, so the viewed memory
/// is never written past its end.
///
/// Memory that a view refers to must outlive the view; growing or reassigning an
/// owner may move its bytes, after which older views of them must not be used.
class TARVO_EXPORT Buffer
{
public:
    /// How a buffer takes caller bytes: Copy (0) owns a copy, Reference (any other value) views them.
    enum Mode : int
    {
        Copy = 0,
        Reference = 1
    };

    Buffer();
    explicit Buffer(std::size_t size);
    Buffer(std::size_t size, std::size_t capacity);
    explicit Buffer(const std::vector<std::uint8_t>& bytes);
    Buffer(std::uint8_t* data, std::size_t size, Mode mode);
    Buffer(std::uint8_t* data, std::size_t size, bool copy);
    /// An owner is copied deeply (same size and capacity); a view gives another view.
    Buffer(const Buffer& other);
    virtual ~Buffer();

    Buffer& operator=(const Buffer& other);
    void assign(const Buffer& other);
    void assign(const std::vector<std::uint8_t>& bytes);
    void assign(const std::uint8_t* data, std::size_t size, std::size_t capacity);
    /// Copies n bytes to the start; n must not exceed the size.
    void copy(const std::uint8_t* data, std::size_t n);

    std::uint8_t* getPointer() { return _data; }
    const std::uint8_t* getPointer() const { return _data; }
    std::uint8_t* begin() { return _data; }
    const std::uint8_t* begin() const { return _data; }
    std::uint8_t* end() { return _data + _size; }
    const std::uint8_t* end() const { return _data + _size; }

    bool isOwner() const { return _owner; }
    bool isEmpty() const { return _data == nullptr && _size == 0 && _capacity == 0; }
    std::size_t getSize() const { return _size; }
    std::size_t getCapacity() const { return _capacity; }
    std::size_t getSizeAt(std::size_t offset) const { return offset < _size ? _size - offset : 0; }

    /// Pointer to the byte at offset after checking that len bytes lie there.
    std::uint8_t* getPointerAt(std::size_t offset, std::size_t len)
    {
        checkRange(offset, len);
        return _data + offset;
    }
    const std::uint8_t* getPointerAt(std::size_t offset, std::size_t len) const
    {
        checkRange(offset, len);
        return _data + offset;
    }
    std::uint8_t* getPointerAt(std::size_t offset) { return getPointerAt(offset, 1); }
    const std::uint8_t* getPointerAt(std::size_t offset) const { return getPointerAt(offset, 1); }

    std::uint8_t get(std::size_t offset) const { return *getPointerAt(offset, 1); }
    void set(std::size_t offset, std::uint8_t value) { *getPointerAt(offset, 1) = value; }
    void setOr(std::size_t offset, std::uint8_t mask) { *getPointerAt(offset, 1) |= mask; }
    void clearBits(std::size_t offset, std::uint8_t mask)
    {
        std::uint8_t* p = getPointerAt(offset, 1);
        *p = static_cast<std::uint8_t>(*p & ~mask);
    }

    void setSize(std::size_t size);
    void setCapacity(std::size_t capacity);
    void allocateCapacity(std::size_t capacity) { setCapacity(capacity); }
    void checkBounds() const;
    static void checkBounds(std::size_t value, std::size_t limit);
    void release();

    Buffer getBuffer(std::size_t offset, std::size_t len) const;
    Buffer getBuffer(std::size_t offset) const;
    std::vector<std::uint8_t> getVector() const;
    std::vector<std::uint8_t> getVector(std::size_t offset) const;
    std::vector<std::uint8_t> getVector(std::size_t offset, std::size_t len) const;
    /// Hands the valid bytes over and leaves the buffer empty.
    std::vector<std::uint8_t> getVectorMove();

    void setBuffer(std::size_t offset, std::size_t len, const Buffer& source);
    void setBuffer(std::size_t offset, const Buffer& source);
    void setVector(std::size_t offset, std::size_t len, const std::vector<std::uint8_t>& bytes);

    std::string getString(std::size_t offset, std::size_t len) const;
    void setString(std::size_t offset, std::size_t len, const std::string& text);

    bool operator==(const Buffer& other) const;
    bool operator!=(const Buffer& other) const { return !(*this == other); }

    /// Writes "frame.data" (the valid bytes) and "frame.size" (unsigned 64-bit).
    virtual void toPropertyCollection(utility::PropertyCollection& collection) const;
    /// One "key: value" line per key of the virtual toPropertyCollection's output.
    std::string toString() const;

private:
    /// A view of foreign bytes that are only read (a vector's bytes, another buffer's range).
    static Buffer viewOf(const std::uint8_t* data, std::size_t size);
    /// Overflow-safe: offset + len never wraps.
    void checkRange(std::size_t offset, std::size_t len) const
    {
        if (offset > _size || len > _size - offset)
            throwOutOfBounds();
    }
    [[noreturn]] static void throwOutOfBounds();
    /// Grows to exactly capacity bytes, keeping every byte held so far; then owns.
    void grow(std::size_t capacity);
    bool overlaps(const std::uint8_t* data, std::size_t size) const;

    std::uint8_t* _data = nullptr;
    std::vector<std::uint8_t> _storage;
    std::size_t _size = 0;
    std::size_t _capacity = 0;
    bool _owner = false;
};

} // namespace tarvo::frame
