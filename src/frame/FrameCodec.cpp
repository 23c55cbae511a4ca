#include "frame/FrameCodec.h"

#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <Poco/Dynamic/Var.h>

#include <string>

namespace tarvo::frame {

namespace {

const std::string KeyData = "frame.data";
const std::string KeySize = "frame.size";
const std::string KeyProtocol = "frame.protocol";
const std::string KeyName = "frame.name";
const std::string KeyApci = "apci";
const std::string Unreadable = "---";
const std::string Masked = "********";

std::uint32_t widthMask(std::uint8_t width)
{
    return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
}

/// The field's value in the type of its getter, as a dynamic value.
Poco::Dynamic::Var numberValue(const FieldSpec& field, std::uint32_t value)
{
    if (field.width <= 8)
        return static_cast<std::uint8_t>(value);
    if (field.width <= 16)
        return static_cast<std::uint16_t>(value);
    return value;
}

std::uint32_t convertNumber(const FieldSpec& field, const Poco::Dynamic::Var& value)
{
    if (field.width <= 8)
        return value.convert<std::uint8_t>();
    if (field.width <= 16)
        return value.convert<std::uint16_t>();
    return value.convert<std::uint32_t>();
}

void writeEnumMeta(utility::PropertyCollection& collection, const FieldSpec& field)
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

Poco::Dynamic::Var fieldValue(const Buffer& frame, const FieldSpec& field)
{
    try
    {
        switch (field.kind)
        {
        case FieldKind::Number:
            return numberValue(field, FrameCodec::readNumber(frame, field));
        case FieldKind::Secret:
            frame.getPointerAt(field.octet, field.span());
            return Masked;
        case FieldKind::Block:
        case FieldKind::Tail:
            return FrameCodec::readBytes(frame, field).getVector();
        }
    }
    catch (...)
    {
    }
    return Unreadable;
}

} // namespace

std::uint32_t FrameCodec::readNumber(const Buffer& frame, const FieldSpec& field)
{
    const std::size_t span = field.span();
    const std::uint8_t* p = frame.getPointerAt(field.octet, span);
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < span; ++i)
        all = (all << 8) | p[i];
    const unsigned shift = static_cast<unsigned>(span * 8 - (7u - field.bit) - field.width);
    return static_cast<std::uint32_t>(all >> shift) & widthMask(field.width);
}

void FrameCodec::writeNumber(Buffer& frame, const FieldSpec& field, std::uint32_t value)
{
    const std::size_t span = field.span();
    std::uint8_t* p = frame.getPointerAt(field.octet, span);
    const unsigned shift = static_cast<unsigned>(span * 8 - (7u - field.bit) - field.width);
    const std::uint64_t mask = static_cast<std::uint64_t>(widthMask(field.width)) << shift;
    const std::uint64_t bitsIn = (static_cast<std::uint64_t>(value) << shift) & mask;
    for (std::size_t i = 0; i < span; ++i)
    {
        const unsigned at = static_cast<unsigned>((span - 1 - i) * 8);
        const auto octetMask = static_cast<std::uint8_t>(mask >> at);
        const auto octetBits = static_cast<std::uint8_t>(bitsIn >> at);
        p[i] = static_cast<std::uint8_t>((p[i] & ~octetMask) | octetBits);
    }
}

Buffer FrameCodec::readBytes(const Buffer& frame, const FieldSpec& field)
{
    if (field.kind == FieldKind::Block)
        return frame.getBuffer(field.octet, field.width);
    return frame.getBuffer(field.octet);
}

void FrameCodec::writeBytes(Buffer& frame, const FieldSpec& field, const Buffer& source)
{
    if (field.kind == FieldKind::Block)
    {
        if (source.getSize() < field.width)
            throw BufferTooSmallException(FrameErrorBufferTooSmall);
        frame.getPointerAt(field.octet, field.width); // a block never grows the frame
        frame.setBuffer(field.octet, field.width, source);
        return;
    }
    if (source.getSize() == 0)
        return;
    if (frame.getSize() < field.octet)
    {
        // A frame built shorter than its fixed part: the tail still lands at its own
        // offset, and the octets in between read as zero.
        frame.setCapacity(field.octet);
        frame.setSize(field.octet);
    }
    frame.setBuffer(field.octet, source);
}

std::uint16_t FrameCodec::readApci(const Buffer& frame, const FrameSpec& spec)
{
    return static_cast<std::uint16_t>(readNumber(frame, apciField(spec.apciForm)));
}

void FrameCodec::writeApci(Buffer& frame, const FrameSpec& spec, std::uint16_t apci)
{
    writeNumber(frame, apciField(spec.apciForm), apci);
}

std::size_t FrameCodec::checkMinimum(const FrameSpec& spec, std::size_t length)
{
    if (length < spec.minSize)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    return length;
}

void FrameCodec::applyDefaults(Buffer& frame, const FrameSpec& spec)
{
    if (spec.apciForm != ApciForm::None)
        writeApci(frame, spec, spec.apci);
    for (std::size_t i = 0; i < spec.defaultCount; ++i)
        writeNumber(frame, spec.defaults[i].field, spec.defaults[i].value);
}

void FrameCodec::decode(const Buffer& frame, const FrameSpec& spec, utility::PropertyCollection& collection)
{
    std::vector<std::uint8_t> data = frame.getVector();
    for (std::size_t i = 0; i < spec.fieldCount; ++i)
    {
        const FieldSpec& field = spec.fields[i];
        if (field.kind != FieldKind::Secret)
            continue;
        for (std::size_t at = field.octet; at < field.octet + field.span() && at < data.size(); ++at)
            data[at] = 0;
    }
    collection.setProperty(KeyData, data);
    collection.setProperty(KeySize, static_cast<std::uint64_t>(frame.getSize()));
    collection.setProperty(KeyProtocol, std::string(spec.protocol));
    collection.setProperty(KeyName, std::string(spec.name));
    if (spec.apciForm != ApciForm::None)
    {
        Poco::Dynamic::Var apci = Unreadable;
        try
        {
            apci = readApci(frame, spec);
        }
        catch (...)
        {
        }
        collection.setProperty(KeyApci, apci);
    }
    for (std::size_t i = 0; i < spec.fieldCount; ++i)
    {
        const FieldSpec& field = spec.fields[i];
        collection.setProperty(field.key, fieldValue(frame, field));
        if (field.meta != nullptr)
            writeEnumMeta(collection, field);
    }
}

void FrameCodec::encode(Buffer& frame, const FrameSpec& spec, const utility::PropertyCollection& collection)
{
    if (spec.apciForm != ApciForm::None)
        writeApci(frame, spec, collection.getProperty(KeyApci).convert<std::uint16_t>());
    for (std::size_t i = 0; i < spec.fieldCount; ++i)
    {
        const FieldSpec& field = spec.fields[i];
        const Poco::Dynamic::Var value = collection.getProperty(field.key);
        if (field.isBytes())
        {
            const Buffer bytes(value.extract<std::vector<std::uint8_t>>());
            writeBytes(frame, field, bytes);
        }
        else
        {
            writeNumber(frame, field, convertNumber(field, value));
        }
    }
}

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldSpec& field, std::uint32_t value)
{
    if (field.kind == FieldKind::Secret)
        collection.setProperty(field.key, Masked);
    else
        collection.setProperty(field.key, numberValue(field, value));
}

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldSpec& field, const Buffer& bytes)
{
    collection.setProperty(field.key, bytes.getVector());
}

} // namespace tarvo::frame
