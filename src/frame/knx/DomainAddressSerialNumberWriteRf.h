#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Write on radio: the serial number, then the 6-octet domain address.
class DomainAddressSerialNumberWriteRf final
    : public DomainAddressAccess<SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberWriteRf, DomainMedium::Rf, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberWriteRf", "knx", ApciForm::Long10, 0x3EE, MinSize, SerialAddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
