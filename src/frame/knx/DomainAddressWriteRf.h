/*
 * Describes the radio write by binding the shared domain address frame to that medium, with the
 * accessors inherited.
 */
#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddress_Write on radio: the 6-octet domain address.
class DomainAddressWriteRf final
    : public DomainAddressAccess<DomainAddressFrame<DomainAddressWriteRf, DomainMedium::Rf, 2>>
{
public:
    // MinSize comes from the frame template, while APCI 0x3E0 is shared with powerline.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressWriteRf", "knx", ApciForm::Long10, 0x3E0, MinSize, AddressFields);

    using DomainAddressAccess::DomainAddressAccess;
};

} // namespace tarvo::frame::knx
