#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Write over KNXnet/IP: the serial number, then the multicast address.
class DomainAddressSerialNumberWriteIp final
    : public MulticastAddressAccess<SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberWriteIp, DomainMedium::Ip, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberWriteIp", "knx", ApciForm::Long10, 0x3EE, MinSize, SerialAddressFields);

    using MulticastAddressAccess::MulticastAddressAccess;
};

} // namespace tarvo::frame::knx
