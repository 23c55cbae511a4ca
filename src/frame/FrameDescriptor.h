#pragma once

#include "utility/HexDump.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarvo::frame {

/// What a field descriptor describes.
enum class FieldKind : std::uint8_t
{
    Number, ///< an unsigned bit field of up to 48 bits, big-endian across octets
    Secret, ///< a Number that the decoded form never shows (a key): "********", octets zeroed in "frame.data"
    Block,  ///< a run of `width` octets at a fixed offset
    Tail,   ///< the octets from a fixed offset to the end of the frame; grows the frame, never shrinks it
    Text,   ///< a text in a run of `width` octets, padded with zero octets and read up to the first zero
    Measured, ///< the octets from a fixed offset up to the structure length held in octet 0
    SecretBlock, ///< a Block that the decoded form never shows (a key): "********", octets zeroed in "frame.data"
    Run,    ///< the octets from a fixed offset up to a trailer of `width` octets; writing it resizes the frame
    Trailer, ///< the last `width` octets, behind a Run; present once the frame holds `octet` + `width` octets
    Counted ///< as many octets from a fixed offset as the octet at `countOctet` holds, `width` octets behind it
};

/// How a frame carries its APCI: not at all, the 4-bit short form or the 10-bit form.
/// Both forms start at bit 1 of octet 0 and never touch the TPCI bits 7..2.
enum class ApciForm : std::uint8_t
{
    None,
    Short4,
    Long10
};

/// One entry of an enumeration attached to a field key as metadata.
struct EnumEntry
{
    const char* label;
    const char* value;
};

struct EnumMeta
{
    const EnumEntry* entries;
    std::size_t count;
};

/// One field of a frame. A Number covers `width` bits that start at bit `bit` (7..0)
/// of octet `octet` and run on through the following octets, most significant first:
/// a whole octet is (octet, 7, 8), the low nibble plus the next octet (octet, 3, 12),
/// a whole octet plus the next high nibble (octet, 7, 12).
struct FieldDescriptor
{
    const char* key;
    std::uint16_t octet;
    std::uint8_t bit;
    std::uint16_t width; ///< bits of a Number or Secret, octets of a Block, Text or Trailer (and of a Run's trailer),
                         ///< octets of the fields behind a Counted part, 0 for a Tail or Measured
    FieldKind kind;
    const EnumMeta* meta;
    /// Fixed, or the octet whose value moves the field: it then lies at `octet` plus that value
    /// (a field behind a variable part whose length an earlier octet holds, see behindLength()).
    std::uint16_t lengthOctet = Fixed;
    /// A Counted part only: the octet that holds its number of octets.
    std::uint16_t countOctet = Fixed;

    static constexpr std::uint16_t Fixed = 0xFFFF;

    /// Octets a Number or Secret touches.
    constexpr std::size_t span() const { return (7u - bit + width + 7u) / 8u; }
    constexpr bool isBytes() const
    {
        return kind == FieldKind::Block || kind == FieldKind::Tail || kind == FieldKind::Measured
               || kind == FieldKind::SecretBlock || kind == FieldKind::Run || kind == FieldKind::Trailer
               || kind == FieldKind::Counted;
    }
    /// A Secret or SecretBlock: shown as "********" and zeroed in "frame.data".
    constexpr bool isSecret() const { return kind == FieldKind::Secret || kind == FieldKind::SecretBlock; }
};

namespace detail {
/// Reached only by a malformed descriptor: in a constant expression it stops the build.
inline void invalidDescriptor(const char*) {}

/// Equal texts, compared character by character: two literals of the same text need not be one
/// object.
constexpr bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}
} // namespace detail

/// The same field: the same key, place, width, kind, enumeration and length octets.
constexpr bool sameField(const FieldDescriptor& a, const FieldDescriptor& b)
{
    return detail::sameText(a.key, b.key) && a.octet == b.octet && a.bit == b.bit && a.width == b.width
           && a.kind == b.kind && a.meta == b.meta && a.lengthOctet == b.lengthOctet && a.countOctet == b.countOctet;
}

constexpr FieldDescriptor bits(const char* key, std::uint16_t octet, std::uint8_t highBit, std::uint8_t width)
{
    if (highBit > 7 || width == 0 || width > 48)
        detail::invalidDescriptor("a number has 1 to 48 bits and starts at bit 7..0");
    return FieldDescriptor{key, octet, highBit, width, FieldKind::Number, nullptr};
}
constexpr FieldDescriptor u8(const char* key, std::uint16_t octet)
{
    return bits(key, octet, 7, 8);
}
constexpr FieldDescriptor u16(const char* key, std::uint16_t octet)
{
    return bits(key, octet, 7, 16);
}
/// Six whole octets (a sequence number, a timer value): read as an unsigned 64-bit number, and
/// written from one whose two high octets are dropped.
constexpr FieldDescriptor u48(const char* key, std::uint16_t octet)
{
    return bits(key, octet, 7, 48);
}
constexpr FieldDescriptor secret(const char* key, std::uint16_t octet, std::uint8_t width)
{
    if (width == 0 || width > 32)
        detail::invalidDescriptor("a secret has 1 to 32 bits");
    return FieldDescriptor{key, octet, 7, width, FieldKind::Secret, nullptr};
}
constexpr FieldDescriptor block(const char* key, std::uint16_t octet, std::uint16_t length)
{
    if (length == 0)
        detail::invalidDescriptor("a block has at least one octet");
    return FieldDescriptor{key, octet, 7, length, FieldKind::Block, nullptr};
}
constexpr FieldDescriptor tail(const char* key, std::uint16_t octet)
{
    return FieldDescriptor{key, octet, 7, 0, FieldKind::Tail, nullptr};
}
/// A text of `length` octets: cut to the field when written, padded with zero octets.
constexpr FieldDescriptor text(const char* key, std::uint16_t octet, std::uint8_t length)
{
    if (length == 0)
        detail::invalidDescriptor("a text has at least one octet");
    return FieldDescriptor{key, octet, 7, length, FieldKind::Text, nullptr};
}
/// The variable part of a structure that states its own length in octet 0: the octets from
/// `octet` up to that length. Reading it checks the length against the frame; writing copies
/// exactly (length - octet) octets and grows the frame to the length, never shrinking it.
constexpr FieldDescriptor measured(const char* key, std::uint16_t octet)
{
    if (octet == 0)
        detail::invalidDescriptor("the length octet comes before the measured part");
    return FieldDescriptor{key, octet, 7, 0, FieldKind::Measured, nullptr};
}
constexpr FieldDescriptor secretBlock(const char* key, std::uint16_t octet, std::uint16_t length)
{
    FieldDescriptor field = block(key, octet, length);
    field.kind = FieldKind::SecretBlock;
    return field;
}
/// The variable part between a fixed head of `octet` octets and a trailer of `trailerWidth` octets
/// that stays last; the frame's descriptor lists its trailer(key, octet, trailerWidth) right behind it.
constexpr FieldDescriptor run(const char* key, std::uint16_t octet, std::uint8_t trailerWidth)
{
    if (trailerWidth == 0)
        detail::invalidDescriptor("a run stands before a trailer of at least one octet");
    return FieldDescriptor{key, octet, 7, trailerWidth, FieldKind::Run, nullptr};
}
/// The last `width` octets of a frame whose run starts at `runOctet`.
constexpr FieldDescriptor trailer(const char* key, std::uint16_t runOctet, std::uint8_t width)
{
    FieldDescriptor field = run(key, runOctet, width);
    field.kind = FieldKind::Trailer;
    return field;
}
/// The variable part whose number of octets an earlier octet holds (the data of a frame behind
/// its length octet): the octets from `octet` on, as many as the octet at `countOctet` says, read
/// afresh at every access, with the fields of `behind` octets that follow it declared
/// behindLength(field, countOctet). Reading it checks the count against the frame. Writing copies
/// exactly that many octets of the source (BufferTooSmallException, and nothing written, for
/// fewer) and first lengthens the frame with zero octets to `octet` + count + `behind`; it never
/// shrinks the frame and never changes the count.
constexpr FieldDescriptor counted(const char* key, std::uint16_t octet, std::uint16_t countOctet, std::uint16_t behind)
{
    if (countOctet >= octet)
        detail::invalidDescriptor("the count octet comes before the part it counts");
    FieldDescriptor field{key, octet, 7, behind, FieldKind::Counted, nullptr};
    field.countOctet = countOctet;
    return field;
}
/// The field moved behind a variable part: it lies at its own octet plus the value of the octet
/// at `lengthOctet`, read afresh at every access (the control fields and addresses of a cEMI
/// message behind its additional information, the fields of a frame behind its length octet).
constexpr FieldDescriptor behindLength(FieldDescriptor field, std::uint16_t lengthOctet)
{
    if (lengthOctet >= field.octet)
        detail::invalidDescriptor("the length octet comes before the fields it moves");
    field.lengthOctet = lengthOctet;
    return field;
}
constexpr FieldDescriptor withEnum(FieldDescriptor field, const EnumMeta& meta)
{
    field.meta = &meta;
    return field;
}

/// The value type of a Number of `width` bits: unsigned 8, 16, 32 or 64 bits.
template <std::uint16_t Width>
using UIntFor = std::conditional_t<
    (Width <= 8), std::uint8_t,
    std::conditional_t<(Width <= 16), std::uint16_t, std::conditional_t<(Width <= 32), std::uint32_t, std::uint64_t>>>;

/// A value that setDefaults writes into a field.
struct FieldDefault
{
    FieldDescriptor field;
    std::uint32_t value;
};

/// The key rule of a frame without an APCI: the octets of the frame that hold key material.
/// The decoded and static forms zero them in "frame.data" and in the tail or run they lie in,
/// and show any other field they touch as "********".
using KeyFinder = utility::HexDump::Ranges (*)(const std::uint8_t* octets, std::size_t size);

/// A field that is a secret while a Number holds a given value (a server item's data while its id
/// names the client key): then shown as "********" and zeroed in "frame.data", as a Secret is.
struct ConditionalSecret
{
    std::size_t field = static_cast<std::size_t>(-1); ///< index of the secret field; none by default
    std::size_t selector = 0;                        ///< index of the Number that decides
    std::uint32_t value = 0;
};

/// Everything the shared mechanism needs to know about one frame class.
struct FrameDescriptor
{
    const char* name;     ///< "frame.name": the class name
    const char* protocol; ///< "frame.protocol"
    ApciForm apciForm;
    std::uint16_t apci;
    std::size_t minSize; ///< the fewest octets the constructor over octets accepts
    const FieldDescriptor* fields; ///< decoded, static and fromPropertyCollection order
    std::size_t fieldCount;
    const FieldDefault* defaults; ///< written after the APCI, in this order
    std::size_t defaultCount;
    /// Frames without an APCI whose octets may carry keys: the rule that finds them.
    KeyFinder keyFinder = nullptr;
    ConditionalSecret secretWhile{};
    /// The size of the default frame (frameDescriptor sets it): minSize, or more for a frame whose
    /// shortest form lacks fields behind a length octet of 0.
    std::size_t defaultSize = 0;

    /// True when field `index` is a secret while the selector reads `selectorValue`.
    constexpr bool isSecret(std::size_t index, std::uint32_t selectorValue) const
    {
        return fields[index].isSecret() || (index == secretWhile.field && selectorValue == secretWhile.value);
    }

    /// The index of the variable part's descriptor (a Tail, a Run or a Counted part), or fieldCount
    /// for a frame without one.
    constexpr std::size_t tailIndex() const
    {
        std::size_t i = 0;
        while (i < fieldCount && fields[i].kind != FieldKind::Tail && fields[i].kind != FieldKind::Run
               && fields[i].kind != FieldKind::Counted)
            ++i;
        return i;
    }
    constexpr bool hasTail() const { return tailIndex() < fieldCount; }
    /// True for a structure whose variable part is measured by its length octet.
    constexpr bool hasMeasured() const
    {
        for (std::size_t i = 0; i < fieldCount; ++i)
            if (fields[i].kind == FieldKind::Measured)
                return true;
        return false;
    }
    /// True when the tail is keyed "data", the name most frames give their variable part.
    constexpr bool hasDataTail() const
    {
        if (!hasTail())
            return false;
        return detail::sameText(fields[tailIndex()].key, "data");
    }
    /// True when the first count fields are the first count fields of other, in its order.
    constexpr bool beginsWith(const FrameDescriptor& other, std::size_t count) const
    {
        if (count > fieldCount || count > other.fieldCount)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!sameField(fields[i], other.fields[i]))
                return false;
        return true;
    }
};

/// A frame without an APCI that carries key material where `finder` says.
constexpr FrameDescriptor withKeyFinder(FrameDescriptor descriptor, KeyFinder finder)
{
    if (descriptor.apciForm != ApciForm::None)
        detail::invalidDescriptor("frames with an APCI follow the APDU key rules");
    descriptor.keyFinder = finder;
    return descriptor;
}

/// A frame whose field `field` is a secret while the Number `selector` holds `value`.
constexpr FrameDescriptor withSecretWhile(FrameDescriptor descriptor, std::size_t field, std::size_t selector,
                                          std::uint32_t value)
{
    if (field >= descriptor.fieldCount || selector >= descriptor.fieldCount
        || descriptor.fields[selector].kind != FieldKind::Number)
        detail::invalidDescriptor("a conditional secret names a field and the Number that decides");
    descriptor.secretWhile = ConditionalSecret{field, selector, value};
    return descriptor;
}

/// The APCI as a field: 10 bits from octet 0 bit 1, or 4 bits from octet 0 bit 1.
constexpr FieldDescriptor apciField(ApciForm form)
{
    return bits("apci", 0, 1, form == ApciForm::Long10 ? 10 : 4);
}

namespace detail {
/// Every fixed field lies inside the default size, a tail starts at or before its end, and a run
/// with its trailer, a counted part with the fields behind it fit in it; a tail is the last field,
/// a run the last but its trailer.
constexpr void checkLayout(std::size_t minSize, std::size_t defaultSize, const FieldDescriptor* fields,
                           std::size_t count)
{
    if (defaultSize < minSize)
        invalidDescriptor("the default frame is at least as long as the shortest");
    for (std::size_t i = 0; i < count; ++i)
    {
        const FieldDescriptor& f = fields[i];
        const std::size_t end = f.kind == FieldKind::Tail || f.kind == FieldKind::Measured ? f.octet
                                : f.kind == FieldKind::Text || f.isBytes()                ? f.octet + f.width
                                                                                          : f.octet + f.span();
        if (end > defaultSize)
            invalidDescriptor("field outside the default size");
        if (f.kind == FieldKind::Tail && i + 1 != count)
            invalidDescriptor("the tail is the last field");
        if (f.kind == FieldKind::Run
            && (i + 2 != count || fields[i + 1].kind != FieldKind::Trailer || fields[i + 1].octet != f.octet
                || fields[i + 1].width != f.width))
            invalidDescriptor("a run is followed by its trailer, the last field");
        if (f.kind == FieldKind::Trailer && (i == 0 || fields[i - 1].kind != FieldKind::Run))
            invalidDescriptor("a trailer follows its run");
        if (f.kind == FieldKind::Counted && f.countOctet >= minSize)
            invalidDescriptor("the count of a counted part lies inside the minimum size");
    }
}
} // namespace detail

/// The sizes of a frame whose default form is longer than the shortest it accepts.
struct FrameSizes
{
    std::size_t minimum;
    std::size_t byDefault;
};

/// The descriptor of `fields`; `defaults` may be null (with count 0).
constexpr FrameDescriptor frameDescriptor(const char* name, const char* protocol, ApciForm form, std::uint16_t apci,
                                          FrameSizes sizes, const FieldDescriptor* fields, std::size_t fieldCount,
                                          const FieldDefault* defaults, std::size_t defaultCount)
{
    detail::checkLayout(sizes.minimum, sizes.byDefault, fields, fieldCount);
    FrameDescriptor descriptor{name, protocol, form, apci, sizes.minimum, fields, fieldCount, defaults, defaultCount};
    descriptor.defaultSize = sizes.byDefault;
    return descriptor;
}

template <std::size_t N, std::size_t M>
constexpr FrameDescriptor frameDescriptor(const char* name, const char* protocol, ApciForm form, std::uint16_t apci,
                                          FrameSizes sizes, const FieldDescriptor (&fields)[N],
                                          const FieldDefault (&defaults)[M])
{
    return frameDescriptor(name, protocol, form, apci, sizes, fields, N, defaults, M);
}

template <std::size_t N, std::size_t M>
constexpr FrameDescriptor frameDescriptor(const char* name, const char* protocol, ApciForm form, std::uint16_t apci,
                              std::size_t minSize, const FieldDescriptor (&fields)[N], const FieldDefault (&defaults)[M])
{
    return frameDescriptor(name, protocol, form, apci, FrameSizes{minSize, minSize}, fields, N, defaults, M);
}

template <std::size_t N>
constexpr FrameDescriptor frameDescriptor(const char* name, const char* protocol, ApciForm form, std::uint16_t apci,
                              std::size_t minSize, const FieldDescriptor (&fields)[N])
{
    return frameDescriptor(name, protocol, form, apci, FrameSizes{minSize, minSize}, fields, N, nullptr, 0);
}

/// A frame that carries nothing but its APCI: no field, no default, no static form.
constexpr FrameDescriptor frameDescriptor(const char* name, const char* protocol, ApciForm form, std::uint16_t apci,
                              std::size_t minSize)
{
    return frameDescriptor(name, protocol, form, apci, FrameSizes{minSize, minSize}, nullptr, 0, nullptr, 0);
}

} // namespace tarvo::frame
