#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Response on radio: the serial number, then the 6-octet domain address.
class DomainAddressSerialNumberResponseRf final
    : public DomainAddressAccess<SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberResponseRf, DomainMedium::Rf, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberResponseRf", "knx", ApciForm::Long10, 0x3ED, MinSize, SerialAddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
