#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Write on powerline: the serial number, then the 16-bit domain address.
class DomainAddressSerialNumberWritePl final
    : public DomainAddressAccess<SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberWritePl, DomainMedium::Pl, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberWritePl", "knx", ApciForm::Long10, 0x3EE, MinSize, SerialAddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
