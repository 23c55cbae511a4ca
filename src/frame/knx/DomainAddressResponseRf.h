/*
 * Describes the radio domain-address response, which shares APCI 0x3E2 with the powerline one and
 * differs from it in size.
 */
#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddress_Response on radio: the 6-octet domain address.
class DomainAddressResponseRf final
    : public DomainAddressAccess<DomainAddressFrame<DomainAddressResponseRf, DomainMedium::Rf, 2>>
{
public:
    // MinSize is 2 + 6 = 8.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressResponseRf", "knx", ApciForm::Long10, 0x3E2, MinSize, AddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
