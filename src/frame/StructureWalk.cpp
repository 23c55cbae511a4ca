/*
 * Steps through back-to-back structures by adding up their leading length octets; skip and at let
 * a failed access throw, while holds tests each bound first and answers false.
 */
#include "frame/StructureWalk.h"

namespace tarvo::frame {

std::size_t StructureWalk::skip(const Buffer& frame, std::size_t offset, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        offset += lengthAt(frame, offset);
    return offset;
}

Buffer StructureWalk::at(const Buffer& frame, std::size_t offset)
{
    return frame.getBuffer(offset, lengthAt(frame, offset));
}

bool StructureWalk::holds(const Buffer& frame, std::size_t offset, std::initializer_list<std::size_t> minimums) noexcept
{
    for (const std::size_t minimum : minimums)
    {
        if (offset >= frame.getSize())
            return false;
        const std::size_t length = frame.get(offset); // inside the frame: checked above
        // The subtraction cannot wrap, as offset is below the size: with 10 octets, offset 8 and
        // length 3, 3 > 2 fails.
        if (length < minimum || length > frame.getSize() - offset)
            return false;
        offset += length;
    }
    return true;
}

} // namespace tarvo::frame
