/*
 * Describes the powerline domain-address response, which shares APCI 0x3E2 with the radio one and
 * differs from it in size.
 */
#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddress_Response on powerline: the 16-bit domain address.
class DomainAddressResponsePl final
    : public DomainAddressAccess<DomainAddressFrame<DomainAddressResponsePl, DomainMedium::Pl, 2>>
{
public:
    // MinSize is 2 + 2 = 4.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressResponsePl", "knx", ApciForm::Long10, 0x3E2, MinSize, AddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
