/*
 * Forwards construction to Buffer and adds the one operation that shifts bytes inside a frame. The
 * validity test and the defaults are neutral here, for derived frames to override.
 */
#include "frame/AbstractProtocolFrame.h"

#include "frame/FrameException.h"

#include <cstring>

namespace tarvo::frame {

AbstractProtocolFrame::AbstractProtocolFrame(std::size_t size)
    : Buffer(size)
{
}

AbstractProtocolFrame::AbstractProtocolFrame(std::size_t size, std::size_t capacity)
    : Buffer(size, capacity)
{
}

AbstractProtocolFrame::AbstractProtocolFrame(const std::vector<std::uint8_t>& bytes)
    : Buffer(bytes)
{
}

AbstractProtocolFrame::AbstractProtocolFrame(std::uint8_t* data, std::size_t size, bool copy)
    : Buffer(data, size, copy)
{
}

AbstractProtocolFrame::AbstractProtocolFrame(std::uint8_t* data, std::size_t size, Mode mode)
    : Buffer(data, size, mode)
{
}

AbstractProtocolFrame::AbstractProtocolFrame(const Buffer& other)
    : Buffer(other)
{
}

AbstractProtocolFrame::~AbstractProtocolFrame() = default;

bool AbstractProtocolFrame::isValid() const
{
    return true;
}

void AbstractProtocolFrame::setDefaults()
{
}

bool AbstractProtocolFrame::resizeField(std::size_t offset, std::size_t oldLength, std::size_t newLength)
{
    // Equal lengths return before the bounds are tested, so even a bad offset gives false here.
    if (oldLength == newLength)
        return false;
    const std::size_t size = getSize();
    // The field must lie inside the frame, else the trailer's length would wrap.
    if (offset > size || oldLength > size - offset)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    const std::size_t tailStart = offset + oldLength;
    const std::size_t tailLength = size - tailStart;
    const std::size_t kept = size - oldLength; // bytes outside the field
    // Compares by subtraction, as kept + newLength could wrap. Throwing here leaves the frame
    // untouched.
    if (newLength > getCapacity() || kept > getCapacity() - newLength)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    const std::size_t newSize = kept + newLength;
    // A growing frame gets its new size before the move and a shrinking one after it, so source
    // and target stay inside the size.
    if (newSize > size)
        setSize(newSize);
    // With size 10, a field at 4 going from 2 to 5 bytes moves 4 bytes from 6 to 9; the size
    // becomes 13.
    if (tailLength > 0)
        std::memmove(getPointer() + offset + newLength, getPointer() + tailStart, tailLength);
    setSize(newSize);
    return true;
}

} // namespace tarvo::frame
