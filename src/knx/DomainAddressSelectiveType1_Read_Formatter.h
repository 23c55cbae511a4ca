#pragma once

#include "knx/DomainAddressSelective_Read_Formatter.h"

namespace tarvo {
namespace knx {

/// A selective domain address read of type 1: valid only with type byte 1.
class DomainAddressSelectiveType1_Read_Formatter : public DomainAddressSelective_Read_Formatter
{
public:
    static constexpr std::uint8_t Type = 1;

    bool isValid() const override { return getType() == Type; }
    void setDefaults() override { setType(Type); }
};

} // namespace knx
} // namespace tarvo
