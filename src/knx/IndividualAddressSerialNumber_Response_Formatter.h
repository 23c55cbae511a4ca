#pragma once

#include "knx/SerialNumberAddressFormatter.h"
#include "knx/WordFormatter.h"

namespace tarvo {
namespace knx {

/// Individual address serial number response: serial number, domain address, reserved word.
class IndividualAddressSerialNumber_Response_Formatter : public SerialNumberAddressFormatter<WordFormatter>
{
public:
    void setDomainAddress(std::uint32_t address) { setAddressWord(address); }
    std::uint32_t getDomainAddress() const { return getAddressWord(); }
};

} // namespace knx
} // namespace tarvo
