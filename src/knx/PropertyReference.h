#pragma once

#include <vector>

namespace tarvo {
namespace knx {

/// The 10-octet PDT_REFERENCE value: type 0 refers to a property, type 1 to memory.
/// Every getter checks size (and, for the typed fields, the reference type) before it reads.
class PropertyReference
{
public:
    PropertyReference() = delete;

    /// Throws Poco::Exception "Invalid data size. Expected 10 bytes." unless 10 octets.
    static void validate(const std::vector<unsigned char>& value);
    /// Also throws "Invalid reference type." unless the reference type is refType.
    static void validate(const std::vector<unsigned char>& value, unsigned char refType);

    static unsigned char getRefType(const std::vector<unsigned char>& value);
    static unsigned char getSubType(const std::vector<unsigned char>& value);
    static bool isRefType0(const std::vector<unsigned char>& value);
    static bool isRefType1(const std::vector<unsigned char>& value);

    static unsigned short getObjectType(const std::vector<unsigned char>& value);
    static unsigned short getObjectInstance(const std::vector<unsigned char>& value);
    static unsigned short getPid(const std::vector<unsigned char>& value);
    static unsigned short getObjectIndex(const std::vector<unsigned char>& value);
    static unsigned short getStartIndex(const std::vector<unsigned char>& value);

    static unsigned int getMemoryAddress(const std::vector<unsigned char>& value);
    static unsigned int getLength(const std::vector<unsigned char>& value);

    /// A property reference; note the argument order differs from the octet order.
    static std::vector<unsigned char> build(unsigned char subType, unsigned short objectType,
                                            unsigned short objectInstance, unsigned short objectIndex,
                                            unsigned short pid, unsigned short startIndex);
    /// A memory reference.
    static std::vector<unsigned char> build(unsigned int memoryAddress, unsigned int length);
};

} // namespace knx
} // namespace tarvo
