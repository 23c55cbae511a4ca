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
Poco::Dynamic::Var numberValue(const FieldDescriptor& field, std::uint32_t value)
{
    if (field.width <= 8)
        return static_cast<std::uint8_t>(value);
    if (field.width <= 16)
        return static_cast<std::uint16_t>(value);
    return value;
}

std::uint32_t convertNumber(const FieldDescriptor& field, const Poco::Dynamic::Var& value)
{
    if (field.width <= 8)
        return value.convert<std::uint8_t>();
    if (field.width <= 16)
        return value.convert<std::uint16_t>();
    return value.convert<std::uint32_t>();
}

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

Poco::Dynamic::Var fieldValue(const Buffer& frame, const FieldDescriptor& field)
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
        case FieldKind::Measured:
            return FrameCodec::readBytes(frame, field).getVector();
        case FieldKind::Text:
            return FrameCodec::readText(frame, field);
        }
    }
    catch (...)
    {
    }
    return Unreadable;
}

} // namespace

std::uint32_t FrameCodec::readNumber(const Buffer& frame, const FieldDescriptor& field)
{
    const std::size_t span = field.span();
    const std::uint8_t* p = frame.getPointerAt(field.octet, span);
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < span; ++i)
        all = (all << 8) | p[i];
    const unsigned shift = static_cast<unsigned>(span * 8 - (7u - field.bit) - field.width);
    return static_cast<std::uint32_t>(all >> shift) & widthMask(field.width);
}

void FrameCodec::writeNumber(Buffer& frame, const FieldDescriptor& field, std::uint32_t value)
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

Buffer FrameCodec::readBytes(const Buffer& frame, const FieldDescriptor& field)
{
    if (field.kind == FieldKind::Measured)
        return readMeasured(frame, field);
    if (field.kind == FieldKind::Block)
        return frame.getBuffer(field.octet, field.width);
    return frame.getBuffer(field.octet);
}

void FrameCodec::writeBytes(Buffer& frame, const FieldDescriptor& field, const Buffer& source)
{
    if (field.kind == FieldKind::Measured)
        return writeMeasured(frame, field, source);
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

Buffer FrameCodec::readMeasured(const Buffer& frame, const FieldDescriptor& field)
{
    const std::size_t length = frame.get(0);
    if (length < field.octet)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    return frame.getBuffer(field.octet, length - field.octet);
}

void FrameCodec::writeMeasured(Buffer& frame, const FieldDescriptor& field, const Buffer& source)
{
    const std::size_t length = frame.get(0);
    if (length < field.octet || source.getSize() < length - field.octet)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    frame.setBuffer(field.octet, length - field.octet, source);
}

std::string FrameCodec::readText(const Buffer& frame, const FieldDescriptor& field)
{
    return frame.getString(field.octet, field.width);
}

void FrameCodec::writeText(Buffer& frame, const FieldDescriptor& field, const std::string& text)
{
    frame.getPointerAt(field.octet, field.width); // a text never grows the frame
    frame.setString(field.octet, field.width, text);
}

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

void FrameCodec::applyDefaults(Buffer& frame, const FrameDescriptor& descriptor)
{
    if (descriptor.apciForm != ApciForm::None)
        writeApci(frame, descriptor, descriptor.apci);
    for (std::size_t i = 0; i < descriptor.defaultCount; ++i)
        writeNumber(frame, descriptor.defaults[i].field, descriptor.defaults[i].value);
}

void FrameCodec::decode(const Buffer& frame, const FrameDescriptor& descriptor, utility::PropertyCollection& collection)
{
    std::vector<std::uint8_t> data = frame.getVector();
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        const FieldDescriptor& field = descriptor.fields[i];
        if (field.kind != FieldKind::Secret)
            continue;
        for (std::size_t at = field.octet; at < field.octet + field.span() && at < data.size(); ++at)
            data[at] = 0;
    }
    collection.setProperty(KeyData, data);
    collection.setProperty(KeySize, static_cast<std::uint64_t>(frame.getSize()));
    collection.setProperty(KeyProtocol, std::string(descriptor.protocol));
    collection.setProperty(KeyName, std::string(descriptor.name));
    if (descriptor.apciForm != ApciForm::None)
    {
        Poco::Dynamic::Var apci = Unreadable;
        try
        {
            apci = readApci(frame, descriptor);
        }
        catch (...)
        {
        }
        collection.setProperty(KeyApci, apci);
    }
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        const FieldDescriptor& field = descriptor.fields[i];
        collection.setProperty(field.key, fieldValue(frame, field));
        if (field.meta != nullptr)
            writeEnumMeta(collection, field);
    }
}

void FrameCodec::encode(Buffer& frame, const FrameDescriptor& descriptor, const utility::PropertyCollection& collection)
{
    if (descriptor.apciForm != ApciForm::None)
        writeApci(frame, descriptor, collection.getProperty(KeyApci).convert<std::uint16_t>());
    for (std::size_t i = 0; i < descriptor.fieldCount; ++i)
    {
        const FieldDescriptor& field = descriptor.fields[i];
        const Poco::Dynamic::Var value = collection.getProperty(field.key);
        if (field.kind == FieldKind::Text)
        {
            writeText(frame, field, value.convert<std::string>());
        }
        else if (field.isBytes())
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

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, std::uint32_t value)
{
    if (field.kind == FieldKind::Secret)
        collection.setProperty(field.key, Masked);
    else
        collection.setProperty(field.key, numberValue(field, value));
}

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field, const Buffer& bytes)
{
    collection.setProperty(field.key, bytes.getVector());
}

void FrameCodec::writeStatic(utility::PropertyCollection& collection, const FieldDescriptor& field,
                             const std::string& text)
{
    collection.setProperty(field.key, text);
}

} // namespace tarvo::frame
