#pragma once

namespace tarvo {
namespace knx {

/// Memory addresses of an interface's individual address and of the length octet of its
/// address table, by mask version (compared as the whole 32-bit value). A mask version
/// without such a location throws Poco::Exception.
class MemoryAddress
{
public:
    MemoryAddress() = delete;

    static int getIndividualAddress(unsigned int maskVersion);
    static int getAddressTableLength(unsigned int maskVersion);
};

} // namespace knx
} // namespace tarvo
