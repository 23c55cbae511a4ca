#pragma once

#include "frame/FrameDescriptor.h"

#include <cstdint>
#include <string>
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
    static std::uint32_t readNumber(const Buffer& frame, const FieldDescriptor& field);
    /// Read-modify-write of a Number or Secret: only the field's bits change; wider values lose their high bits.
    static void writeNumber(Buffer& frame, const FieldDescriptor& field, std::uint32_t value);
    /// A view of a Block, a Tail or a Measured part.
    static Buffer readBytes(const Buffer& frame, const FieldDescriptor& field);
    /// A Block takes the first `width` octets of source (BufferTooSmallException when it has fewer);
    /// a Tail grows the frame when source is longer than the tail and never shrinks it;
    /// a Measured part: see writeMeasured.
    static void writeBytes(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// The octets from the field's offset up to the length in octet 0. OutOfBoundsException when
    /// that length is below the offset or beyond the frame.
    static Buffer readMeasured(const Buffer& frame, const FieldDescriptor& field);
    /// Copies the first (length in octet 0 - offset) octets of source, growing the frame to that
    /// length when it is shorter; never changes the length octet. BufferTooSmallException, with
    /// nothing written, when the length is below the offset or source holds fewer octets.
    static void writeMeasured(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// A Text up to its first zero octet (all `width` octets when none is zero).
    static std::string readText(const Buffer& frame, const FieldDescriptor& field);
    /// The first `width` octets of the text unchanged, then zero octets; never grows the frame.
    static void writeText(Buffer& frame, const FieldDescriptor& field, const std::string& text);

    static std::uint16_t readApci(const Buffer& frame, const FrameDescriptor& descriptor);
    static void writeApci(Buffer& frame, const FrameDescriptor& descriptor, std::uint16_t apci);

    /// BufferTooSmallException (0x7002) when length is below the frame's minimum size.
    static std::size_t checkMinimum(const FrameDescriptor& descriptor, std::size_t length);
    /// The APCI, then every default of the descriptor.
    static void applyDefaults(Buffer& frame, const FrameDescriptor& descriptor);
    /// The decoded form: frame keys, "apci", one key per field ("---" for one that cannot be read).
    static void decode(const Buffer& frame, const FrameDescriptor& descriptor, utility::PropertyCollection& collection);
    /// Reads "apci" and every field key in order; the first failure leaves with its exception.
    static void encode(Buffer& frame, const FrameDescriptor& descriptor, const utility::PropertyCollection& collection);

    /// The static forms: one field key with a value as passed (never masked to the field's width).
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, std::uint32_t value);
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, const Buffer& bytes);
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field,
                            const std::string& text);
};

} // namespace tarvo::frame
