#include "knx/ControlField.h"

namespace tarvo {
namespace knx {

ControlField::ControlField() : OctetFormatter(DefaultOctet)
{
    set(DefaultOctet);
}

ControlField::~ControlField() = default;

void ControlField::set(std::uint8_t octet)
{
    frameType_ = field(octet, 7, 1);
    repeat_ = field(octet, 5, 1);
    systemBroadcast_ = field(octet, 4, 1);
    priority_ = field(octet, 2, 2);
    acknowledgeRequest_ = field(octet, 1, 1);
    confirm_ = field(octet, 0, 1);
}

std::uint8_t ControlField::get() const
{
    return static_cast<std::uint8_t>(place(frameType_, 7, 1) | place(repeat_, 5, 1) |
                                     place(systemBroadcast_, 4, 1) | place(priority_, 2, 2) |
                                     place(acknowledgeRequest_, 1, 1) | place(confirm_, 0, 1));
}

} // namespace knx
} // namespace tarvo
