#pragma once

#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Individual address write: the new 16-bit address.
class IndividualAddress_Write_Formatter : public WordFormatter
{
public:
    void setAddress(std::uint32_t address) { set(static_cast<std::uint16_t>(address)); }
    std::uint32_t getAddress() const { return get(); }
};

} // namespace knx
} // namespace tarvo
