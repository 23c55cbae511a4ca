#pragma once

#include "frame/FrameSpec.h"

#include <cstdint>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

class Buffer;

/// The one mechanism behind every FrameView: reads and writes fields by their
/// descriptors and converts frames to and from property collections.
class FrameCodec
{
public:
    /// Reads a Number or Secret; OutOfBoundsException when the frame lacks one of its octets.
    static std::uint32_t readNumber(const Buffer& frame, const FieldSpec& field);
    /// Read-modify-write of a Number or Secret: only the field's bits change; wider values lose their high bits.
    static void writeNumber(Buffer& frame, const FieldSpec& field, std::uint32_t value);
    /// A view of a Block or of a Tail.
    static Buffer readBytes(const Buffer& frame, const FieldSpec& field);
    /// A Block takes the first `width` octets of source (BufferTooSmallException when it has fewer);
    /// a Tail grows the frame when source is longer than the tail and never shrinks it.
    static void writeBytes(Buffer& frame, const FieldSpec& field, const Buffer& source);

    static std::uint16_t readApci(const Buffer& frame, const FrameSpec& spec);
    static void writeApci(Buffer& frame, const FrameSpec& spec, std::uint16_t apci);

    /// BufferTooSmallException (0x7002) when length is below the frame's minimum size.
    static std::size_t checkMinimum(const FrameSpec& spec, std::size_t length);
    /// The APCI, then every default of the spec.
    static void applyDefaults(Buffer& frame, const FrameSpec& spec);
    /// The decoded form: frame keys, "apci", one key per field ("---" for one that cannot be read).
    static void decode(const Buffer& frame, const FrameSpec& spec, utility::PropertyCollection& collection);
    /// Reads "apci" and every field key in order; the first failure leaves with its exception.
    static void encode(Buffer& frame, const FrameSpec& spec, const utility::PropertyCollection& collection);

    /// The static forms: one field key with a value as passed (never masked to the field's width).
    static void writeStatic(utility::PropertyCollection& collection, const FieldSpec& field, std::uint32_t value);
    static void writeStatic(utility::PropertyCollection& collection, const FieldSpec& field, const Buffer& bytes);
};

} // namespace tarvo::frame
