#pragma once

#include "frame/Buffer.h"
#include "frame/FrameException.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace tarvo::frame {

/// The one checked walk over structures that follow one another in a frame, each led by an
/// octet that holds its own length (the structures of KNXnet/IP bodies). Every octet is
/// reached through the buffer's checked access, and every length is read afresh.
class StructureWalk
{
public:
    StructureWalk() = delete;

    /// The length octet of the structure at offset; OutOfBoundsException (0x7001) when offset
    /// is at or past the end.
    static std::size_t lengthAt(const Buffer& frame, std::size_t offset) { return frame.get(offset); }

    /// The offset behind count structures from offset: the sum of their length octets. Each
    /// length octet must lie inside the frame (OutOfBoundsException); the structures need not.
    static std::size_t skip(const Buffer& frame, std::size_t offset, std::size_t count);

    /// A view of the structure at offset, as long as its length octet says; OutOfBoundsException
    /// when the length octet or the structure reaches past the end.
    static Buffer at(const Buffer& frame, std::size_t offset);

    /// Hands every structure from offset to the end of the frame, in order, to visit as a view
    /// (a Buffer). A length below minimum (at least 1) throws BufferTooSmallException (0x7002),
    /// so a zero length cannot stall the walk; a structure that reaches past the end throws
    /// OutOfBoundsException. Structures before the faulty one have been visited.
    template <class Visit>
    static void forEach(const Buffer& frame, std::size_t offset, std::size_t minimum, Visit&& visit)
    {
        minimum = std::max<std::size_t>(minimum, 1);
        while (offset < frame.getSize())
        {
            Buffer structure = at(frame, offset);
            if (structure.getSize() < minimum)
                throw BufferTooSmallException(FrameErrorBufferTooSmall);
            offset += structure.getSize();
            visit(structure);
        }
    }

    /// True when, from offset, one structure per entry of minimums follows the other, each
    /// inside the frame and at least as long as its entry. Never throws.
    static bool holds(const Buffer& frame, std::size_t offset, std::initializer_list<std::size_t> minimums) noexcept;
};

} // namespace tarvo::frame
