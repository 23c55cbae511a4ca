#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Response on powerline: the serial number, then the 16-bit domain address.
class DomainAddressSerialNumberResponsePl final
    : public DomainAddressAccess<SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberResponsePl, DomainMedium::Pl, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberResponsePl", "knx", ApciForm::Long10, 0x3ED, MinSize, SerialAddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
