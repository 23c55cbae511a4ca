/*
 * Converts between a ten-octet vector and the fields of two layouts, told apart by the high nibble
 * of octet 0. The typed getters go through field(), which checks size and type before it reads, so
 * asking a property reference for its memory address throws instead of returning bytes that mean
 * something else. The two build overloads write at the offsets the getters read.
 */
#include "knx/PropertyReference.h"

#include "knx/ByteStream.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSize = 10;
constexpr unsigned char kPropertyReference = 0;
constexpr unsigned char kMemoryReference = 1;

// Field offsets and widths in octets.
constexpr std::size_t kObjectTypeAt = 1;
constexpr std::size_t kObjectIndexAt = 6;
constexpr std::size_t kStartIndexAt = 8;
// The memory layout reuses octets 1 to 8, which hold object type, instance, pid and indexes in the
// property layout, so an offset has a meaning only together with the reference type.
constexpr std::size_t kMemoryAddressAt = 1;
constexpr std::size_t kLengthAt = 5;

// The caller must keep at + width within kSize, since only the vector's length is checked, and
// width at 4 or less, since the result is narrowed to unsigned int.
unsigned int field(const Bytes& value, unsigned char refType, std::size_t at, std::size_t width)
{
    PropertyReference::validate(value, refType);
    return static_cast<unsigned int>(readBigEndian(value.data() + at, width));
}

} // namespace

void PropertyReference::validate(const Bytes& value)
{
    if (value.size() != kSize)
        throw Poco::Exception("Invalid data size. Expected 10 bytes.", 0);
}

void PropertyReference::validate(const Bytes& value, unsigned char refType)
{
    // getRefType checks the size first, so an empty or short vector is reported as a size error
    // and octet 0 is read only when it exists.
    if (getRefType(value) != refType)
        throw Poco::Exception("Invalid reference type.", 0);
}

unsigned char PropertyReference::getRefType(const Bytes& value)
{
    validate(value);
    return static_cast<unsigned char>(value[0] >> 4);
}

unsigned char PropertyReference::getSubType(const Bytes& value)
{
    validate(value);
    return static_cast<unsigned char>(value[0] & 0x0Fu);
}

bool PropertyReference::isRefType0(const Bytes& value)
{
    // A vector of the wrong size throws here too; false means a well-sized value of another type.
    return getRefType(value) == kPropertyReference;
}

bool PropertyReference::isRefType1(const Bytes& value)
{
    return getRefType(value) == kMemoryReference;
}

unsigned short PropertyReference::getObjectType(const Bytes& value)
{
    return static_cast<unsigned short>(field(value, kPropertyReference, kObjectTypeAt, 2));
}

unsigned short PropertyReference::getObjectInstance(const Bytes& value)
{
    // Octets 3 and 4 hold the 12-bit instance followed by the top nibble of the pid.
    return static_cast<unsigned short>(field(value, kPropertyReference, 3, 2) >> 4);
}

unsigned short PropertyReference::getPid(const Bytes& value)
{
    // Octet 4 is shared with the instance, so its high nibble is masked off. With 00 10 38 in
    // octets 3 to 5, the instance is 0x0010 >> 4 = 1 and the pid 0x1038 & 0x0FFF = 0x38.
    return static_cast<unsigned short>(field(value, kPropertyReference, 4, 2) & 0x0FFFu);
}

unsigned short PropertyReference::getObjectIndex(const Bytes& value)
{
    return static_cast<unsigned short>(field(value, kPropertyReference, kObjectIndexAt, 2));
}

unsigned short PropertyReference::getStartIndex(const Bytes& value)
{
    return static_cast<unsigned short>(field(value, kPropertyReference, kStartIndexAt, 2));
}

unsigned int PropertyReference::getMemoryAddress(const Bytes& value)
{
    return field(value, kMemoryReference, kMemoryAddressAt, 4);
}

unsigned int PropertyReference::getLength(const Bytes& value)
{
    return field(value, kMemoryReference, kLengthAt, 4);
}

Bytes PropertyReference::build(unsigned char subType, unsigned short objectType, unsigned short objectInstance,
                               unsigned short objectIndex, unsigned short pid, unsigned short startIndex)
{
    Bytes bytes(kSize);
    // A subtype above 15 loses its upper bits here and so cannot alter the reference type in the
    // high nibble.
    bytes[0] = static_cast<unsigned char>((kPropertyReference << 4) | (subType & 0x0Fu));
    writeBigEndian(objectType, bytes.data() + kObjectTypeAt, 2);
    // 12-bit instance and 12-bit pid packed into octets 3 to 5.
    writeBigEndian((static_cast<unsigned int>(objectInstance & 0x0FFFu) << 12) | (pid & 0x0FFFu), bytes.data() + 3, 3);
    writeBigEndian(objectIndex, bytes.data() + kObjectIndexAt, 2);
    writeBigEndian(startIndex, bytes.data() + kStartIndexAt, 2);
    return bytes;
}

Bytes PropertyReference::build(unsigned int memoryAddress, unsigned int length)
{
    // The vector starts zeroed, which matters for octet 9: the writes below end at octet 8.
    Bytes bytes(kSize);
    bytes[0] = static_cast<unsigned char>(kMemoryReference << 4);
    writeBigEndian(memoryAddress, bytes.data() + kMemoryAddressAt, 4);
    writeBigEndian(length, bytes.data() + kLengthAt, 4);
    return bytes;
}

} // namespace knx
} // namespace tarvo
