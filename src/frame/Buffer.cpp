/*
 * Keeps a run of bytes behind one pointer, a size and a capacity, whether the bytes sit in the
 * buffer's own vector or in foreign memory. Reads and writes check their range first and then work
 * on the pointer, so they need not know which case holds. When a write needs more than the
 * capacity, the bytes move into a new vector and the buffer becomes an owner. For an owner with
 * bytes the pointer must follow the vector, so code that swaps the vector also resets the pointer,
 * capacity and owner flag.
 */
#include "frame/Buffer.h"

#include "frame/FrameException.h"
#include "utility/Lasting.h"
#include "utility/LoggerFormatter.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tarvo::frame {

namespace {

const std::string& KeyData = utility::lastingText("frame.data");
const std::string& KeySize = utility::lastingText("frame.size");

} // namespace

Buffer::Buffer() = default;

Buffer::Buffer(std::size_t size)
    : Buffer(size, size)
{
}

Buffer::Buffer(std::size_t size, std::size_t capacity)
{
    checkBounds(size, capacity);
    // The check above has already forced the size to 0 too. The buffer stays in its default state:
    // null pointer and not an owner.
    if (capacity == 0)
        return;
    _storage.assign(capacity, 0);
    _data = _storage.data();
    _size = size;
    _capacity = capacity;
    _owner = true;
}

Buffer::Buffer(const std::vector<std::uint8_t>& bytes)
{
    assign(bytes);
}

Buffer::Buffer(std::uint8_t* data, std::size_t size, Mode mode)
{
    // Size 0 gives an empty buffer that is not an owner, in both modes and even when data is not
    // null.
    if (size == 0)
        return;
    // A null source cannot hold the bytes it claims.
    if (data == nullptr)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    if (mode == Copy)
    {
        // The capacity is still 0 here, so assign allocates a store and the caller's memory is not
        // kept.
        assign(data, size, size);
        return;
    }
    _data = data;
    _size = size;
    _capacity = size;
}

Buffer::Buffer(std::uint8_t* data, std::size_t size, bool copy)
    : Buffer(data, size, copy ? Copy : Reference)
{
}

Buffer::Buffer(const Buffer& other)
{
    if (!other._owner)
    {
        _data = other._data;
        _size = other._size;
        _capacity = other._capacity;
        return;
    }
    // Only the valid bytes travel; the room behind them starts zeroed.
    _storage.assign(other._capacity, 0);
    std::copy_n(other._data, other._size, _storage.begin());
    _data = _storage.data();
    _size = other._size;
    _capacity = other._capacity;
    _owner = true;
}

Buffer::~Buffer() = default;

Buffer& Buffer::operator=(const Buffer& other)
{
    assign(other);
    return *this;
}

void Buffer::assign(const Buffer& other)
{
    if (&other == this)
        return;
    if (!other._owner)
    {
        _storage.clear();
        _storage.shrink_to_fit();
        _data = other._data;
        _size = other._size;
        _capacity = other._capacity;
        _owner = false;
        return;
    }
    if (!_owner)
    {
        // A view takes a store of its own: the copy never lands in the memory it viewed.
        _data = nullptr;
        // With capacity 0 the call below allocates as soon as other has any capacity, instead of
        // writing in place.
        _size = 0;
        _capacity = 0;
    }
    assign(other._data, other._size, other._capacity);
}

void Buffer::assign(const std::vector<std::uint8_t>& bytes)
{
    // A fresh owned copy: the bytes never reach memory this buffer viewed before.
    std::vector<std::uint8_t> storage(bytes);
    _storage.swap(storage);
    _size = _storage.size();
    _capacity = _storage.size();
    _data = _storage.empty() ? nullptr : _storage.data();
    _owner = true;
}

void Buffer::assign(const std::uint8_t* data, std::size_t size, std::size_t capacity)
{
    checkBounds(size, capacity);
    if (size > 0 && data == nullptr)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    // The new store keeps the old bytes behind the assigned ones. With 8 old bytes, assigning 3 at
    // capacity 16 leaves bytes 3 to 7 as they were and 8 to 15 zero, which a later setSize can
    // expose.
    if (capacity > _capacity)
    {
        // The source may lie in the storage about to be replaced: copy before swapping.
        std::vector<std::uint8_t> storage(capacity, 0);
        if (_size > 0)
            std::memcpy(storage.data(), _data, std::min(_size, capacity));
        if (size > 0)
            std::memcpy(storage.data(), data, size);
        _storage.swap(storage);
        _data = _storage.data();
        _capacity = capacity;
        _owner = true;
        _size = size;
        return;
    }
    // There is room, so the bytes are written in place, into the viewed memory if this is a view.
    // The larger capacity stays, and memmove allows a source inside this buffer.
    if (size > 0)
        std::memmove(_data, data, size);
    _size = size;
}

// Overwrites the first n bytes only; the size and the bytes behind them stay as they are.
void Buffer::copy(const std::uint8_t* data, std::size_t n)
{
    checkRange(0, n);
    if (n == 0)
        return;
    if (data == nullptr)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    std::memmove(_data, data, n);
}

// Moves the end mark without clearing anything. A raised size exposes whatever the capacity holds
// there, so a caller that needs zeros has to write them.
void Buffer::setSize(std::size_t size)
{
    checkBounds(size, _capacity);
    _size = size;
}

// Never shrinks. With size 10 and capacity 20, asking for 5 throws, 15 does nothing and 30 moves
// the bytes to a new store.
void Buffer::setCapacity(std::size_t capacity)
{
    checkBounds(_size, capacity);
    if (capacity <= _capacity)
        return;
    grow(capacity);
}

// The capacity must not be below the present one, or the copy would overrun the new store; both
// callers test this. It copies the whole capacity, so bytes behind the size survive too.
void Buffer::grow(std::size_t capacity)
{
    std::vector<std::uint8_t> storage(capacity, 0);
    if (_capacity > 0)
        std::memcpy(storage.data(), _data, _capacity);
    _storage.swap(storage);
    _data = _storage.data();
    _capacity = capacity;
    _owner = true;
}

void Buffer::checkBounds() const
{
    checkBounds(_size, _capacity);
}

void Buffer::checkBounds(std::size_t value, std::size_t limit)
{
    if (limit < value)
        throwOutOfBounds();
}

void Buffer::throwOutOfBounds()
{
    throw OutOfBoundsException(FrameErrorOutOfBounds);
}

void Buffer::release()
{
    _storage.clear();
    _storage.shrink_to_fit();
    _data = nullptr;
    _size = 0;
    _capacity = 0;
    _owner = false;
}

Buffer Buffer::viewOf(const std::uint8_t* data, std::size_t size)
{
    Buffer view;
    if (size == 0)
        return view;
    // Views made here are only ever read from.
    view._data = const_cast<std::uint8_t*>(data);
    view._size = size;
    view._capacity = size;
    return view;
}

// The result shares its bytes with this buffer. A length of 0 is allowed up to and including the
// end and gives an empty buffer.
Buffer Buffer::getBuffer(std::size_t offset, std::size_t len) const
{
    checkRange(offset, len);
    return viewOf(_data + offset, len);
}

Buffer Buffer::getBuffer(std::size_t offset) const
{
    checkRange(offset, 0);
    return viewOf(_data + offset, _size - offset);
}

std::vector<std::uint8_t> Buffer::getVector() const
{
    return std::vector<std::uint8_t>(_data, _data + _size);
}

std::vector<std::uint8_t> Buffer::getVector(std::size_t offset) const
{
    checkRange(offset, 0);
    return std::vector<std::uint8_t>(_data + offset, _data + _size);
}

std::vector<std::uint8_t> Buffer::getVector(std::size_t offset, std::size_t len) const
{
    checkRange(offset, len);
    return std::vector<std::uint8_t>(_data + offset, _data + offset + len);
}

// An owner trims its vector to the size and gives it away without copying; a view has to copy. The
// release must follow in both cases, because the pointer would otherwise still refer to bytes that
// now belong to the result.
std::vector<std::uint8_t> Buffer::getVectorMove()
{
    std::vector<std::uint8_t> result;
    if (_owner)
    {
        _storage.resize(_size);
        result.swap(_storage);
    }
    else
    {
        result = getVector();
    }
    release();
    return result;
}

bool Buffer::overlaps(const std::uint8_t* data, std::size_t size) const
{
    if (_data == nullptr || data == nullptr || size == 0)
        return false;
    const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(_data);
    const std::uintptr_t other = reinterpret_cast<std::uintptr_t>(data);
    // Tests half-open ranges over the whole capacity, as integers because the pointers may be
    // unrelated. With capacity 20 at address 100, bytes starting at 119 overlap and bytes starting
    // at 120 do not.
    return other < own + _capacity && own < other + size;
}

void Buffer::setBuffer(std::size_t offset, std::size_t len, const Buffer& source)
{
    if (source._size < len)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    // An offset equal to the size appends, while a larger one would leave a gap. With size 10, 4
    // bytes at offset 10 make it 14, and offset 11 throws.
    if (offset > _size)
        throwOutOfBounds();
    if (len > std::numeric_limits<std::size_t>::max() - offset)
        throwOutOfBounds();
    const std::size_t end = offset + len;
    if (end > _size)
    {
        if (end > _capacity)
        {
            // Growing may free the bytes a source view of this buffer points at.
            if (overlaps(source._data, len))
            {
                const std::vector<std::uint8_t> bytes(source._data, source._data + len);
                grow(end);
                _size = end;
                std::memcpy(_data + offset, bytes.data(), len);
                return;
            }
            grow(end);
        }
        _size = end;
    }
    if (len == 0)
        return;
    // The source may be a view of this same buffer, so the ranges can overlap.
    std::memmove(_data + offset, source._data, len);
}

void Buffer::setBuffer(std::size_t offset, const Buffer& source)
{
    setBuffer(offset, source._size, source);
}

void Buffer::setVector(std::size_t offset, std::size_t len, const std::vector<std::uint8_t>& bytes)
{
    // An empty vector changes nothing, whatever the length; a non-empty one shorter than len
    // throws in setBuffer.
    if (bytes.empty())
        return;
    setBuffer(offset, len, viewOf(bytes.data(), bytes.size()));
}

// Ends the text at the first zero byte, or takes the full length if there is none.
std::string Buffer::getString(std::size_t offset, std::size_t len) const
{
    const std::uint8_t* p = getPointerAt(offset, len);
    const std::uint8_t* stop = std::find(p, p + len, 0);
    return std::string(p, stop);
}

// Pads with zeros or cuts. "Room" in 6 bytes is followed by two zeros; a text that fills the field
// has no terminator.
void Buffer::setString(std::size_t offset, std::size_t len, const std::string& text)
{
    std::vector<std::uint8_t> bytes(len, 0);
    std::copy_n(text.begin(), std::min(len, text.size()), bytes.begin());
    setBuffer(offset, len, viewOf(bytes.data(), bytes.size()));
}

bool Buffer::operator==(const Buffer& other) const
{
    // Ownership and capacity play no part. The size test also keeps null pointers away from
    // memcmp.
    return _size == other._size && (_size == 0 || std::memcmp(_data, other._data, _size) == 0);
}

void Buffer::toPropertyCollection(utility::PropertyCollection& collection) const
{
    collection.setProperty(KeyData, utility::takeIntoVar(getVector()));
    collection.setProperty(KeySize, static_cast<std::uint64_t>(_size));
}

std::string Buffer::toString() const
{
    utility::PropertyCollection collection;
    // The call is virtual, so a derived frame's text shows its own properties.
    toPropertyCollection(collection);
    std::vector<std::string> keys;
    collection.keys(keys);
    std::string text;
    for (const auto& key : keys)
    {
        text += key;
        text += ": ";
        text += utility::LoggerFormatter::toString(collection.getProperty(key), true, true);
        text += '\n';
    }
    return text;
}

} // namespace tarvo::frame
