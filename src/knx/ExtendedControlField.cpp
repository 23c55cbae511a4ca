#include "knx/ExtendedControlField.h"

namespace tarvo {
namespace knx {

ExtendedControlField::ExtendedControlField()
{
    set(DefaultOctet);
}

ExtendedControlField::~ExtendedControlField() = default;

void ExtendedControlField::set(std::uint8_t octet)
{
    addressType_ = field(octet, 7, 1);
    hopCount_ = field(octet, 4, 3);
    extendedFrameFormat_ = field(octet, 0, 4);
}

std::uint8_t ExtendedControlField::get() const
{
    return static_cast<std::uint8_t>(place(addressType_, 7, 1) | place(hopCount_, 4, 3) |
                                     place(extendedFrameFormat_, 0, 4));
}

void ExtendedControlField::setDefaults()
{
    set(DefaultOctet);
}

} // namespace knx
} // namespace tarvo
