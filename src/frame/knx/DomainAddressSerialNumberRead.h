#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Read: the serial number of the device asked for its domain address.
class DomainAddressSerialNumberRead final
    : public SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberRead, DomainMedium::Pl, 8>>
{
public:
    static constexpr FieldDescriptor Fields[] = {SerialNumber};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberRead", "knx", ApciForm::Long10, 0x3EC, 8, Fields);

    using SerialNumberAccess::SerialNumberAccess;
};

} // namespace tarvo::frame::knx
