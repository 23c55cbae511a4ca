#pragma once

#include "frame/Buffer.h"
#include "frame/FrameDescriptor.h"
#include "utility/HexDump.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

/// The one mechanism behind every FrameView: reads and writes fields by their
/// descriptors and converts frames to and from property collections.
class FrameCodec
{
public:
    /// Zeroes the octets of `octets`, which stand at `at` in a frame, that lie in the key ranges
    /// (as HexDump::keyMaterial and apduKeyMaterial find them): the "frame.data" of a decoded form.
    static void zeroKeyOctets(std::vector<std::uint8_t>& octets, std::size_t at, const utility::HexDump::Ranges& hidden);
    static void zeroKeyOctets(std::vector<std::uint8_t>& octets, std::size_t at, utility::HexDump::Range hidden);

    /// The field where it lies in this frame: a field behind a length octet (behindLength) moved by
    /// that octet's value, any other as declared. OutOfBoundsException when the length octet is missing.
    static FieldDescriptor placed(const Buffer& frame, const FieldDescriptor& field);
    /// The octet at which the field starts in this frame (see placed).
    static std::size_t offsetOf(const Buffer& frame, const FieldDescriptor& field);

    /// Reads a Number (up to 48 bits) or Secret; OutOfBoundsException when the frame lacks one of its octets.
    static std::uint64_t readNumber(const Buffer& frame, const FieldDescriptor& field);
    /// Read-modify-write of a Number or Secret: only the field's bits change; wider values lose their high bits.
    static void writeNumber(Buffer& frame, const FieldDescriptor& field, std::uint64_t value);
    /// A view of a Block, SecretBlock, Tail, Measured part, Run or Trailer. A frame too short for a
    /// run's head and trailer has an empty run, and its trailer throws OutOfBoundsException (no wrap-around).
    static Buffer readBytes(const Buffer& frame, const FieldDescriptor& field);
    /// A Block takes the first `width` octets of source (BufferTooSmallException when it has fewer);
    /// a Tail grows the frame when source is longer than the tail and never shrinks it;
    /// a Measured part: see writeMeasured; a Run is replaced by source (see writeRun); a Trailer
    /// takes the first `width` octets of source, nothing for an empty source, BufferTooSmallException for fewer;
    /// a Counted part: see writeCounted.
    static void writeBytes(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// The octets from the field's offset up to the length in octet 0. OutOfBoundsException when
    /// that length is below the offset or beyond the frame.
    static Buffer readMeasured(const Buffer& frame, const FieldDescriptor& field);
    /// Copies the first (length in octet 0 - offset) octets of source, growing the frame to that
    /// length when it is shorter; never changes the length octet. BufferTooSmallException, with
    /// nothing written, when the length is below the offset or source holds fewer octets.
    static void writeMeasured(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// Replaces the run by source: the frame becomes head + source + trailer octets, larger or
    /// smaller than before, with the trailer moved along (the capacity grows where it must).
    /// A frame too short for head and trailer is first filled up with zeros.
    static void writeRun(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// Copies the first count octets of source (count read from the field's count octet), first
    /// lengthening the frame with zeros to the part's end plus the fields behind it; never shrinks
    /// the frame nor changes the count. BufferTooSmallException, with nothing written, when source
    /// holds fewer octets.
    static void writeCounted(Buffer& frame, const FieldDescriptor& field, const Buffer& source);
    /// A Text up to its first zero octet (all `width` octets when none is zero).
    static std::string readText(const Buffer& frame, const FieldDescriptor& field);
    /// The first `width` octets of the text unchanged, then zero octets; never grows the frame.
    static void writeText(Buffer& frame, const FieldDescriptor& field, const std::string& text);

    /// The octets of an APDU frame that the key rules of HexDump find, or those that the key finder
    /// of a frame without an APCI finds (none without one): the decoded and static forms show fields
    /// there as "********" and zero them in "frame.data"; inside a run (an inner APDU), and inside
    /// the tail of a frame with a key finder (items among other items), they read as zero.
    static utility::HexDump::Ranges keyOctets(const Buffer& frame, const FrameDescriptor& descriptor);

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
    /// Every field key in order, each optional: looked up with an empty default, skipped when absent
    /// or empty, else written as encode writes it. "apci" is never read. The first failure leaves
    /// with its exception; the fields written before it keep their values.
    static void encodeGiven(Buffer& frame, const FrameDescriptor& descriptor,
                            const utility::PropertyCollection& collection);

    /// The static forms: one field key with a value as passed (never masked to the field's width);
    /// a secret shows as "********".
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, std::uint64_t value);
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, const Buffer& bytes);
    static void writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field,
                            const std::string& text);

    /// One value of a static form: a number, the octets of a byte field or a text.
    struct StaticValue
    {
        bool isBytes;
        std::uint64_t number;
        Buffer bytes;
        std::string text;
    };
    /// The whole static form, one value per field in field order from the field at index first
    /// on (the fields before it, a base structure's, are not part of it). Values that make key
    /// material (by the key rules, on the frame that they would build) are shown as the decoded
    /// form shows them.
    static void writeStaticForm(utility::PropertyCollection& collection, const FrameDescriptor& descriptor,
                                std::size_t first, const StaticValue* values, std::size_t count);
};

} // namespace tarvo::frame
