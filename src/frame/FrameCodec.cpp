/*
 * Translates between raw frames and named properties, guided by a descriptor's table of fields
 * instead of code per frame type. Each access first settles where the field lies, which can depend
 * on a length octet in the frame, and then reads or writes by the field's kind. Decoding tolerates
 * damage field by field and hides secrets and key material, both in the single values and in the
 * raw data. Encoding writes in table order and stops at the first failure. Fields whose place or
 * length comes from another octet therefore need that octet written earlier.
 */
#include "frame/FrameCodec.h"

#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace tarvo::frame {

namespace {

const std::string& KeyData = utility::lastingText("frame.data");
const std::string& KeySize = utility::lastingText("frame.size");
const std::string& KeyProtocol = utility::lastingText("frame.protocol");
const std::string& KeyName = utility::lastingText("frame.name");
const std::string& KeyApci = utility::lastingText("apci");
constexpr const char* Unreadable = "---";
// Takes the place of a number, bytes or text alike, so a masked property holds text whatever the
// field's kind.
constexpr const char* Masked = "********";

std::uint64_t widthMask(unsigned width)
{
    // Shifting a 64-bit value by 64 is undefined, so the full width has its own case. A width of
    // 11 gives 0x7FF.
    return width >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1u);
}

/// The field's value in the type of its getter, as a dynamic value.
Poco::Dynamic::Var numberValue(const FieldDescriptor& field, std::uint64_t value)
{
    // Picks the smallest unsigned type that holds the width: 10 bits become a 16-bit value.
    if (field.width <= 8)
        return static_cast<std::uint8_t>(value);
    if (field.width <= 16)
        return static_cast<std::uint16_t>(value);
    if (field.width <= 32)
        return static_cast<std::uint32_t>(value);
    return value;
}

// A value outside the chosen type makes convert throw. One that fits the type but not the field
// passes and is cut by writeNumber: 0x1F for a 4-bit field is written as 0xF.
std::uint64_t convertNumber(const FieldDescriptor& field, const Poco::Dynamic::Var& value)
{
    if (field.width <= 8)
        return value.convert<std::uint8_t>();
    if (field.width <= 16)
        return value.convert<std::uint16_t>();
    if (field.width <= 32)
        return value.convert<std::uint32_t>();
    return value.convert<std::uint64_t>();
}

/// One field from its property value: a text as text, the octets of a byte field (exactly a
/// byte vector), a number converted to the type of the field's width.
void writeValue(Buffer& frame, const FieldDescriptor& field, const Poco::Dynamic::Var& value)
{
    if (field.kind == FieldKind::Text)
        FrameCodec::writeText(frame, field, value.convert<std::string>());
    else if (field.isBytes())
        FrameCodec::writeBytes(frame, field, Buffer(value.extract<std::vector<std::uint8_t>>()));
    else
        FrameCodec::writeNumber(frame, field, convertNumber(field, value));
}

// Needs field.meta to be set, which decode tests. A key "mode" with two entries gives
// mode.enum.count, mode.enum.0.key, mode.enum.0.value and the same pair for 1.
void writeEnumMeta(utility::PropertyCollection& collection, const FieldDescriptor& field)
{
    const std::string prefix = std::string(field.key) + ".enum.";
    // Each metadata write stands alone: one that fails is skipped.
    try
    {
        collection.setPropertyMeta(prefix + "count", static_cast<std::int32_t>(field.meta->count));
    }
    catch (...)
    {
    }
    for (std::size_t i = 0; i < field.meta->count; ++i)
    {
        const std::string entry = prefix + std::to_string(i);
        try
        {
            collection.setPropertyMeta(entry + ".key", std::string(field.meta->entries[i].label));
        }
        catch (...)
        {
        }
        try
        {
            collection.setPropertyMeta(entry + ".value", std::string(field.meta->entries[i].value));
        }
        catch (...)
        {
        }
    }
}

/// Where a field lies in the frame: [first, last), empty where it has no octets.
utility::HexDump::Range fieldOctets(const FieldDescriptor& field, const Buffer& frame)
{
    // Takes the octet as it stands and adds no length octet, so decoding calls placed first. The
    // end may lie behind the frame for kinds with a fixed or counted length; whoever reads the
    // bytes has to check.
    const std::size_t size = frame.getSize();
    const std::size_t at = field.octet;
    const std::size_t width = field.width;
    switch (field.kind)
    {
    case FieldKind::Number:
    case FieldKind::Secret:
        return {at, at + field.span()};
    case FieldKind::Block:
    case FieldKind::SecretBlock:
    case FieldKind::Text:
        return {at, at + width};
    case FieldKind::Tail:
    case FieldKind::Measured:
        // The maximum keeps the range empty, not reversed, when the frame ends before the field. A
        // measured field reaches to the frame's end here, though readMeasured stops at the length
        // in octet 0.
        return {at, std::max(at, size)};
    case FieldKind::Run:
        // For a run the width is that of the trailer behind it. In a frame of 12 octets, octet 3
        // and width 2 give the run [3, 10) and the trailer [10, 12).
        return size < at + width ? utility::HexDump::Range{} : utility::HexDump::Range{at, size - width};
    case FieldKind::Trailer:
        return size < at + width ? utility::HexDump::Range{} : utility::HexDump::Range{size - width, size};
    case FieldKind::Counted:
        return field.countOctet < size ? utility::HexDump::Range{at, at + frame.get(field.countOctet)}
                                       : utility::HexDump::Range{};
    }
    return {};
}

bool overlaps(utility::HexDump::Range a, utility::HexDump::Range b)
{
    // The ends are exclusive, so [2, 5) and [5, 8) do not overlap, and an empty range overlaps
    // nothing.
    return a.first < a.last && b.first < b.last && a.first < b.last && b.first < a.last;
}

bool overlaps(utility::HexDump::Range a, const utility::HexDump::Ranges& hidden)
{
    return std::any_of(hidden.begin(), hidden.end(), [a](utility::HexDump::Range b) { return overlaps(a, b); });
}

/// Zeroes the octets of `bytes`, which stand at `at` in the frame, that lie in `hidden`.
void zeroHidden(std::vector<std::uint8_t>& bytes, std::size_t at, utility::HexDump::Range hidden)
{
    // Ranges count from the frame's start, bytes from their own. With at 7 and hidden [5, 9),
    // bytes 0 and 1 are zeroed; hidden octets outside the vector are skipped.
    for (std::size_t i = std::max(hidden.first, at); i < hidden.last && i - at < bytes.size(); ++i)
        bytes[i - at] = 0;
}

void zeroHidden(std::vector<std::uint8_t>& bytes, std::size_t at, const utility::HexDump::Ranges& hidden)
{
    for (const utility::HexDump::Range& range : hidden)
        zeroHidden(bytes, at, range);
}

/// The source's octets where they stay put while the frame grows or moves its octets: a source
/// that views the frame itself is first copied into `copy`.
const std::uint8_t* outsideOf(const Buffer& frame, const Buffer& source, std::vector<std::uint8_t>& copy)
{
    // Has to run before the frame's store is replaced or its octets shift. The test spans the
    // capacity, not just the size, and std::less orders even unrelated pointers. The result may
    // point into `copy`, which must live as long as it is used.
    const std::uint8_t* from = source.getPointer();
    if (source.getSize() > 0 && std::less_equal<const std::uint8_t*>()(frame.getPointer(), from)
        && std::less<const std::uint8_t*>()(from, frame.getPointer() + frame.getCapacity()))
    {
        copy = source.getVector();
        from = copy.data();
    }
    return from;
}

/// A byte field that carries a structure of its own, whose key octets read as zero: a run
/// (an inner APDU), or the tail or counted part of a frame with a key finder (items among other
/// items, a carried telegram).
bool zeroesKeys(const FrameDescriptor& descriptor, const FieldDescriptor& field)
{
    return field.kind == FieldKind::Run
           || ((field.kind == FieldKind::Tail || field.kind == FieldKind::Counted) && descriptor.keyFinder != nullptr);
}

/// The value of the selector of the descriptor's conditional secret; one that cannot be read makes
/// no secret (the secret field then cannot be read either).
std::uint32_t secretSelector(const Buffer& frame, const FrameDescriptor& descriptor)
{
    // An index behind the table means that no field is secret by condition, so nothing is read.
    if (descriptor.secretWhile.field >= descriptor.fieldCount)
        return 0;
    try
    {
        return static_cast<std::uint32_t>(FrameCodec::readNumber(frame, descriptor.fields[descriptor.secretWhile.selector]));
    }
    catch (...)
    {
        // Differs from the wanted value in every bit, so it can never equal it.
        return ~descriptor.secretWhile.value;
    }
}

/// The decoded value of a field: a secret shows as "********"; key material found by the key
/// rules (`hidden`) too, except in a field that zeroes its key octets (zeroesKeys).
Poco::Dynamic::Var fieldValue(const Buffer& frame, const FrameDescriptor& descriptor, const FieldDescriptor& declared,
                              bool secret, const utility::HexDump::Ranges& hidden)
{
    // Any failure ends at the return of "---" below, so one damaged field does not stop the others
    // from being decoded.
    try
    {
        const FieldDescriptor field = FrameCodec::placed(frame, declared);
        if (secret)
        {
            const auto octets = fieldOctets(field, frame);
            // Called only for its range check: a secret block that reaches past the frame's end
            // shows as "---" and not as a masked value.
            frame.getPointerAt(octets.first, octets.last - octets.first);
            return Masked;
        }
        // One shared octet is enough to hide the whole field.
        const bool isHidden = overlaps(fieldOctets(field, frame), hidden);
        if (zeroesKeys(descriptor, field))
        {
            std::vector<std::uint8_t> bytes = FrameCodec::readBytes(frame, field).getVector();
            zeroHidden(bytes, field.octet, hidden);
            return utility::takeIntoVar(std::move(bytes));
        }
        switch (field.kind)
        {
        case FieldKind::Number:
        {
            // Read before the mask is chosen, so that a field missing from the frame still shows
            // as "---" even if its place is hidden.
            const std::uint64_t value = FrameCodec::readNumber(frame, field);
            return isHidden ? Poco::Dynamic::Var(Masked) : numberValue(field, value);
        }
        case FieldKind::Secret:
        case FieldKind::SecretBlock:
            break; // always secret, handled above
        case FieldKind::Block:
        case FieldKind::Tail:
        case FieldKind::Measured:
        case FieldKind::Trailer:
        case FieldKind::Run:
        case FieldKind::Counted:
        {
            std::vector<std::uint8_t> bytes = FrameCodec::readBytes(frame, field).getVector();
            return isHidden ? Poco::Dynamic::Var(Masked) : utility::takeIntoVar(std::move(bytes));
        }
        case FieldKind::Text:
        {
            std::string text = FrameCodec::readText(frame, field);
            return isHidden ? Poco::Dynamic::Var(Masked) : utility::takeIntoVar(std::move(text));
        }
        }
    }
    catch (...)
    {
    }
    return Unreadable;
}

} // namespace

// Opens the zeroing that decode uses to callers elsewhere; `at` is the place of the first octet in
// the frame.
void FrameCodec::zeroKeyOctets(std::vector<std::uint8_t>& octets, std::size_t at,
                               const utility::HexDump::Ranges& hidden)
{
    zeroHidden(octets, at, hidden);
}

void FrameCodec::zeroKeyOctets(std::vector<std::uint8_t>& octets, std::size_t at, utility::HexDump::Range hidden)
{
    zeroHidden(octets, at, hidden);
}

// Adds the value of the length octet to the declared place: octet 8 with a length octet holding 6
// becomes 14. The copy is marked Fixed, so placing it again changes nothing, and the readers and
// writers can hand placed fields to each other. Throws if the frame has no such length octet.
FieldDescriptor FrameCodec::placed(const Buffer& frame, const FieldDescriptor& field)
{
    if (field.lengthOctet == FieldDescriptor::Fixed)
        return field;
    FieldDescriptor at = field;
    at.octet = static_cast<std::uint16_t>(field.octet + frame.get(field.lengthOctet));
    at.lengthOctet = FieldDescriptor::Fixed;
    return at;
}

std::size_t FrameCodec::offsetOf(const Buffer& frame, const FieldDescriptor& field)
{
    return placed(frame, field).octet;
}

// Joins the octets most significant first, then shifts the field down to bit 0. field.bit is the
// field's top bit in the first octet, with 7 the highest. For bit 5, width 4 and a span of one
// octet the shift is 8 - 2 - 4 = 2, so 0xB4 gives 0x2D, masked to 0xD.
std::uint64_t FrameCodec::readNumber(const Buffer& frame, const FieldDescriptor& declared)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t span = field.span();
    const std::uint8_t* p = frame.getPointerAt(field.octet, span);
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < span; ++i)
        all = (all << 8) | p[i];
    const unsigned shift = static_cast<unsigned>(span * 8 - (7u - field.bit) - field.width);
    return (all >> shift) & widthMask(field.width);
}

// Mirrors readNumber and leaves neighbouring bits alone. Writing 6 into the 4-bit field at bit 5
// of 0xB4 uses mask 0x3C and bits 0x18, which gives 0x98. Excess high bits of the value are
// dropped.
void FrameCodec::writeNumber(Buffer& frame, const FieldDescriptor& declared, std::uint64_t value)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t span = field.span();
    // Throws unless the whole span lies in the frame, so a number never grows it.
    std::uint8_t* p = frame.getPointerAt(field.octet, span);
    const unsigned shift = static_cast<unsigned>(span * 8 - (7u - field.bit) - field.width);
    const std::uint64_t mask = widthMask(field.width) << shift;
    const std::uint64_t bitsIn = (value << shift) & mask;
    for (std::size_t i = 0; i < span; ++i)
    {
        // The first octet takes the highest bits: with a span of 2 the shifts are 8 and then 0.
        const unsigned at = static_cast<unsigned>((span - 1 - i) * 8);
        const auto octetMask = static_cast<std::uint8_t>(mask >> at);
        const auto octetBits = static_cast<std::uint8_t>(bitsIn >> at);
        p[i] = static_cast<std::uint8_t>((p[i] & ~octetMask) | octetBits);
    }
}

// The results are views into the frame, not copies, so they must not be used after the frame has
// grown or gone.
Buffer FrameCodec::readBytes(const Buffer& frame, const FieldDescriptor& declared)
{
    const FieldDescriptor field = placed(frame, declared);
    switch (field.kind)
    {
    case FieldKind::Block:
    case FieldKind::SecretBlock:
        return frame.getBuffer(field.octet, field.width);
    case FieldKind::Measured:
        return readMeasured(frame, field);
    case FieldKind::Run:
    {
        const auto octets = fieldOctets(field, frame);
        if (octets.first == octets.last)
            return Buffer(); // too short for head and trailer: no run
        return frame.getBuffer(octets.first, octets.last - octets.first);
    }
    case FieldKind::Trailer:
    {
        const auto octets = fieldOctets(field, frame);
        // A missing trailer is an error, unlike a missing run, which reads as empty.
        if (octets.first == octets.last)
            throw OutOfBoundsException(FrameErrorOutOfBounds);
        return frame.getBuffer(octets.first, field.width);
    }
    // The count comes from the frame itself; getBuffer throws if it promises more octets than are
    // there.
    case FieldKind::Counted:
        return frame.getBuffer(field.octet, frame.get(field.countOctet));
    default:
        return frame.getBuffer(field.octet);
    }
}

void FrameCodec::writeBytes(Buffer& frame, const FieldDescriptor& declared, const Buffer& source)
{
    const FieldDescriptor field = placed(frame, declared);
    switch (field.kind)
    {
    case FieldKind::Block:
    case FieldKind::SecretBlock:
        // A longer source is accepted and only its first octets are used.
        if (source.getSize() < field.width)
            throw BufferTooSmallException(FrameErrorBufferTooSmall);
        frame.getPointerAt(field.octet, field.width); // a block never grows the frame
        frame.setBuffer(field.octet, field.width, source);
        return;
    case FieldKind::Measured:
        writeMeasured(frame, field, source);
        return;
    case FieldKind::Run:
        writeRun(frame, field, source);
        return;
    case FieldKind::Trailer:
    {
        // An empty source leaves the present trailer as it is.
        if (source.getSize() == 0)
            return;
        if (source.getSize() < field.width)
            throw BufferTooSmallException(FrameErrorBufferTooSmall);
        const auto octets = fieldOctets(field, frame);
        if (octets.first == octets.last)
            throw OutOfBoundsException(FrameErrorOutOfBounds);
        frame.setBuffer(octets.first, field.width, source);
        return;
    }
    case FieldKind::Counted:
        writeCounted(frame, field, source);
        return;
    default:
        break;
    }
    // An empty source leaves an existing tail in place and does not clear it.
    if (source.getSize() == 0)
        return;
    // setBuffer refuses an offset behind the size, so the gap is closed first: a frame of 6 octets
    // with its tail at 9 is brought to 9.
    if (frame.getSize() < field.octet)
    {
        // A frame built shorter than its fixed part: the tail still lands at its own
        // offset, and the octets in between read as zero.
        frame.setCapacity(field.octet);
        frame.setSize(field.octet);
    }
    // Does not shorten the frame: 3 octets written over a tail of 5 leave the last 2 standing.
    frame.setBuffer(field.octet, source);
}

// Octet 0 holds a length counted from the frame's start. With 10 there and the field at 4, the
// result is the 6 octets from 4 to 9. A length below the field's place would wrap in the
// subtraction, so it throws.
Buffer FrameCodec::readMeasured(const Buffer& frame, const FieldDescriptor& declared)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t length = frame.get(0);
    if (length < field.octet)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    return frame.getBuffer(field.octet, length - field.octet);
}

// Octet 0 must already hold the final length, as it decides how much of the source is written. The
// source may be longer, not shorter.
void FrameCodec::writeMeasured(Buffer& frame, const FieldDescriptor& declared, const Buffer& source)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t length = frame.get(0);
    if (length < field.octet || source.getSize() < length - field.octet)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    frame.setBuffer(field.octet, length - field.octet, source);
}

// The count octet must be set before this call; it is read here and not updated from the source.
// In encode this means that the table has to list the count before the counted part.
void FrameCodec::writeCounted(Buffer& frame, const FieldDescriptor& declared, const Buffer& source)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t count = frame.get(field.countOctet);
    if (source.getSize() < count)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    std::vector<std::uint8_t> copy;
    const std::uint8_t* from = outsideOf(frame, source, copy);
    const std::size_t size = frame.getSize();
    // The width stands for the fields behind the part. Octet 5, a count of 4 and width 2 need 11
    // octets. A longer frame keeps its size.
    const std::size_t whole = field.octet + count + field.width;
    if (size < whole)
    {
        // Room for the part and the fields behind it, which read as zero until written.
        frame.setCapacity(whole);
        frame.setSize(whole);
        // Needed because setSize clears nothing and the room may hold old octets.
        std::memset(frame.getPointer() + size, 0, whole - size);
    }
    if (count > 0)
        std::memcpy(frame.getPointer() + field.octet, from, count);
}

std::string FrameCodec::readText(const Buffer& frame, const FieldDescriptor& declared)
{
    const FieldDescriptor field = placed(frame, declared);
    return frame.getString(field.octet, field.width);
}

void FrameCodec::writeText(Buffer& frame, const FieldDescriptor& declared, const std::string& text)
{
    const FieldDescriptor field = placed(frame, declared);
    frame.getPointerAt(field.octet, field.width); // a text never grows the frame
    frame.setString(field.octet, field.width, text);
}

// Replaces the octets between head and trailer and keeps the trailer. With head 3, trailer 2 and
// size 10, a run of 8 grows the frame to 13 and moves the trailer from 8 to 11. A run of 2 moves
// it to 5 and leaves 7 octets.
void FrameCodec::writeRun(Buffer& frame, const FieldDescriptor& declared, const Buffer& source)
{
    const FieldDescriptor field = placed(frame, declared);
    const std::size_t count = source.getSize();
    std::vector<std::uint8_t> copy;
    // Taken before the first resize, since the steps below may replace or shift the octets that
    // the source views.
    const std::uint8_t* from = outsideOf(frame, source, copy);
    const std::size_t head = field.octet;
    const std::size_t trailerWidth = field.width;
    const std::size_t size = frame.getSize();
    if (size < head + trailerWidth)
    {
        // Too short for head and trailer: filled up with zeros to both, so the run starts empty.
        frame.setCapacity(head + trailerWidth);
        frame.setSize(head + trailerWidth);
        std::memset(frame.getPointer() + size, 0, head + trailerWidth - size);
    }
    const std::size_t oldEnd = frame.getSize() - trailerWidth;
    const std::size_t newEnd = head + count;
    // Room has to exist before the trailer moves up. A shorter run skips this and is cut to size
    // after the move.
    if (newEnd > oldEnd)
    {
        frame.setCapacity(newEnd + trailerWidth);
        frame.setSize(newEnd + trailerWidth);
    }
    // Must come before the run is copied, which could overwrite the old trailer. The two places
    // may overlap, hence memmove.
    std::memmove(frame.getPointer() + newEnd, frame.getPointer() + oldEnd, trailerWidth);
    frame.setSize(newEnd + trailerWidth);
    if (count > 0)
        std::memcpy(frame.getPointer() + head, from, count);
}

// A descriptor's own finder takes the place of the general APDU rule, which applies only to frames
// with an APCI. An empty range is dropped, so the list holds no range without octets from that
// rule.
utility::HexDump::Ranges FrameCodec::keyOctets(const Buffer& frame, const FrameDescriptor& descriptor)
{
    if (descriptor.keyFinder != nullptr)
        return descriptor.keyFinder(frame.getPointer(), frame.getSize());
    if (descriptor.apciForm == ApciForm::None)
        return {};
    const utility::HexDump::Range range = utility::HexDump::apduKeyMaterial(frame.getPointer(), frame.getSize());
    if (range.first >= range.last)
        return {};
    return {range};
}

// Needs an APCI form other than None; the callers here test that first.
std::uint16_t FrameCodec::readApci(const Buffer& frame, const FrameDescriptor& descriptor)
{
    return static_cast<std::uint16_t>(readNumber(frame, apciField(descriptor.apciForm)));
}

void FrameCodec::writeApci(Buffer& frame, const FrameDescriptor& descriptor, std::uint16_t apci)
{
    writeNumber(frame, apciField(descriptor.apciForm), apci);
}

std::size_t FrameCodec::checkMinimum(const FrameDescriptor& descriptor, std::size_t length)
{
    if (length < descriptor.minSize)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    return length;
}

// The frame must already be long enough, as writeNumber does not grow it. The APCI goes first, so
// a default that covers the same bits wins. Octets without a default keep their value.
void FrameCodec::applyDefaults(Buffer& frame, const FrameDescriptor& descriptor)
{
    if (descriptor.apciForm != ApciForm::None)
        writeApci(frame, descriptor, descriptor.apci);
    for (std::size_t i = 0; i < descriptor.defaultCount; ++i)
        writeNumber(frame, descriptor.defaults[i].field, descriptor.defaults[i].value);
}

void FrameCodec::decode(const Buffer& frame, const FrameDescriptor& descriptor, utility::PropertyCollection& collection)
{
    // A copy, because the key octets are zeroed for the output while the frame stays unchanged for
    // the field reads below.
    std::vector<std::uint8_t> data = frame.getVector();
    const utility::HexDump::Ranges hidden = keyOctets(frame, descriptor);
    zeroHidden(data, 0, hidden);
    // Read once and used in both loops, so the raw data and the single fields agree on what is
    // secret.
    const std::uint32_t selector = secretSelector(frame, descriptor);
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        if (!descriptor.isSecret(i, selector))
            continue;
        try
        {
            // Declared and conditional secrets are cleared in the raw data as well, or frame.data
            // would show what the field's own property masks.
            zeroHidden(data, 0, fieldOctets(placed(frame, descriptor.fields[i]), frame));
        }
        catch (...)
        {
            // a secret whose length octet is missing has no octets to hide
        }
    }
    collection.setProperty(KeyData, utility::takeIntoVar(std::move(data)));
    collection.setProperty(KeySize, static_cast<std::uint64_t>(frame.getSize()));
    collection.setProperty(KeyProtocol, std::string(descriptor.protocol));
    collection.setProperty(KeyName, utility::takeIntoVar(std::string(descriptor.name)));
    if (descriptor.apciForm != ApciForm::None)
    {
        // A frame too short for its APCI still decodes, with "---" under this key.
        Poco::Dynamic::Var apci;
        try
        {
            apci = readApci(frame, descriptor);
        }
        catch (...)
        {
            apci = Unreadable;
        }
        collection.setProperty(KeyApci, std::move(apci));
    }
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        const FieldDescriptor& field = descriptor.fields[i];
        collection.setProperty(field.key, fieldValue(frame, descriptor, field, descriptor.isSecret(i, selector), hidden));
        if (field.meta != nullptr)
            writeEnumMeta(collection, field);
    }
}

// Offers no default for a missing key, unlike encodeGiven. A failure midway leaves the fields
// before it written. Output of decode is not always valid input: a masked byte field holds text,
// which the extraction of a byte vector rejects.
void FrameCodec::encode(Buffer& frame, const FrameDescriptor& descriptor, const utility::PropertyCollection& collection)
{
    // One lock for the whole frame: the values are read in place, not copied out one by one.
    const Poco::ScopedLock<const utility::PropertyCollection> lock(collection);
    if (descriptor.apciForm != ApciForm::None)
        writeApci(frame, descriptor, collection.getPropertyUnsafe(KeyApci).convert<std::uint16_t>());
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
        writeValue(frame, descriptor.fields[i], collection.getPropertyUnsafe(descriptor.fields[i].key));
}

// Writes just the fields that have a value and leaves the others as they are in the frame. The
// APCI is not touched.
void FrameCodec::encodeGiven(Buffer& frame, const FrameDescriptor& descriptor,
                             const utility::PropertyCollection& collection)
{
    // Lives outside the loop because `value` may refer to it.
    const Poco::Dynamic::Var none;
    const Poco::ScopedLock<const utility::PropertyCollection> lock(collection);
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        const Poco::Dynamic::Var& value = collection.getPropertyUnsafe(descriptor.fields[i].key, none);
        if (!value.isEmpty())
            writeValue(frame, descriptor.fields[i], value);
    }
}

// Masks by the field's own kind only. Conditional secrets and key rules are handled by
// writeStaticForm before it calls this.
void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, std::uint64_t value)
{
    if (field.isSecret())
        collection.setProperty(field.key, Masked);
    else
        collection.setProperty(field.key, numberValue(field, value));
}

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, const Buffer& bytes)
{
    if (field.isSecret())
        collection.setProperty(field.key, Masked);
    else
        collection.setProperty(field.key, bytes.getVector());
}

// Publishes values for consecutive fields without a finished frame: values[i] belongs to the field
// at first + i. Since the key rules work on octets, it builds a trial frame, finds the key octets
// there and then masks as decode would.
void FrameCodec::writeStaticForm(utility::PropertyCollection& collection, const FrameDescriptor& descriptor,
                                 std::size_t first, const StaticValue* values, std::size_t count)
{
    const FieldDescriptor* fields = descriptor.fields + first;
    // The frame these values make, so that the key rules find the key material in it.
    const bool findsKeys = descriptor.apciForm != ApciForm::None || descriptor.keyFinder != nullptr;
    Buffer probe(findsKeys ? descriptor.defaultSize : 0);
    utility::HexDump::Ranges hidden;
    if (findsKeys)
    {
        // Has to precede the values, since the APCI it writes is what the APDU rule needs to
        // recognise a key.
        applyDefaults(probe, descriptor);
        for (std::size_t i = 0; i < count; ++i)
        {
            try
            {
                if (fields[i].kind == FieldKind::Text)
                    writeText(probe, fields[i], values[i].text);
                else if (values[i].isBytes)
                    writeBytes(probe, fields[i], values[i].bytes);
                else
                    writeNumber(probe, fields[i], values[i].number);
            }
            catch (...)
            {
                // a value that the frame cannot take leaves the probe's field as it was
            }
        }
        hidden = keyOctets(probe, descriptor);
    }
    const std::size_t selector = descriptor.secretWhile.selector;
    // The selector's value comes from the list if its index falls in it, otherwise it counts as 0.
    // With first 2 and count 3, selector 3 reads values[1] and selector 5 gives 0. Testing the
    // lower limit first keeps the subtraction from wrapping.
    const auto selectorValue = static_cast<std::uint32_t>(
        selector >= first && selector - first < count ? values[selector - first].number : 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        // The order matters: secrets are masked whole, structured fields keep their octets except
        // for zeroed keys, other fields touching a key are masked, and the rest is shown.
        const FieldDescriptor& field = fields[i];
        if (descriptor.isSecret(first + i, selectorValue))
            collection.setProperty(field.key, Masked);
        else if (zeroesKeys(descriptor, field) && values[i].isBytes)
        {
            std::vector<std::uint8_t> octets = values[i].bytes.getVector();
            zeroHidden(octets, field.octet, hidden);
            collection.setProperty(field.key, octets);
        }
        else if (overlaps(fieldOctets(field, probe), hidden))
            collection.setProperty(field.key, Masked);
        else if (field.kind == FieldKind::Text)
            writeStatic(collection, field, values[i].text);
        else if (values[i].isBytes)
            writeStatic(collection, field, values[i].bytes);
        else
            writeStatic(collection, field, values[i].number);
    }
}

// Has no masking of its own, so writeStaticForm reaches it only after its tests for secrets and
// keys.
void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field,
                             const std::string& text)
{
    collection.setProperty(field.key, text);
}

} // namespace tarvo::frame
