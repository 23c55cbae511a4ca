#pragma once

#include "knx/SerialNumberAddressFormatter.h"
#include "knx/UIntFormatter.h"

namespace tarvo {
namespace knx {

/// Individual address serial number write: serial number, new address, reserved 32 bits.
class IndividualAddressSerialNumber_Write_Formatter : public SerialNumberAddressFormatter<UIntFormatter>
{
public:
    void setNewAddress(std::uint32_t address) { setAddressWord(address); }
    std::uint32_t getNewAddress() const { return getAddressWord(); }
};

} // namespace knx
} // namespace tarvo
