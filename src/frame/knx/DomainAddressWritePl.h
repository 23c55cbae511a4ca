/*
 * Describes the powerline write by binding the shared domain address frame to that medium, with
 * the accessors inherited.
 */
#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddress_Write on powerline: the 16-bit domain address.
class DomainAddressWritePl final
    : public DomainAddressAccess<DomainAddressFrame<DomainAddressWritePl, DomainMedium::Pl, 2>>
{
public:
    // The radio write has the same APCI, so size must tell them apart.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressWritePl", "knx", ApciForm::Long10, 0x3E0, MinSize, AddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
