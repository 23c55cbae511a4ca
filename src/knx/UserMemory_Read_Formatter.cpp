/*
 * Packs a 20-bit address and a 4-bit count into one shared head byte followed by a 16-bit base, so
 * each setter of a nibble has to carry the other one over.
 */
#include "knx/UserMemory_Read_Formatter.h"

#include "knx/ExtendedMemoryAddress.h"

namespace tarvo {
namespace knx {

UserMemory_Read_Formatter::UserMemory_Read_Formatter()
{
    addFormatter(&head_);
    addFormatter(&baseAddress_);
}

UserMemory_Read_Formatter::~UserMemory_Read_Formatter() = default;

void UserMemory_Read_Formatter::setAddressExtension(std::uint8_t extension)
{
    // The mask drops the upper half of extension: head 0x35 with extension 0x1A becomes 0xA5,
    // count 5 kept.
    head_.set(static_cast<std::uint8_t>((head_.get() & 0x0F) | (extension & 0x0F) << 4));
}

void UserMemory_Read_Formatter::setNumber(std::uint8_t count)
{
    head_.set(static_cast<std::uint8_t>((head_.get() & 0xF0) | (count & 0x0F)));
}

void UserMemory_Read_Formatter::setAddress(std::uint32_t address)
{
    setAddressExtension(ExtendedMemoryAddress::extractAddressExtension(address));
    baseAddress_.set(ExtendedMemoryAddress::extractBaseAddress(address));
}

std::uint32_t UserMemory_Read_Formatter::getAddress() const
{
    return ExtendedMemoryAddress::buildExtendedAddress(getAddressExtension(), getBaseAddress());
}

} // namespace knx
} // namespace tarvo
