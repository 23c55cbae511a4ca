/*
 * Describes a 4-octet frame under APCI 0x0C0 and gives access to the address it carries.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_IndividualAddress_Write: the new individual address, big-endian, in octets 2-3.
class IndividualAddressWrite final : public FrameView<IndividualAddressWrite>
{
public:
    static constexpr FieldSpec NewAddress = u16("new_address", 2);
    static constexpr FieldSpec Fields[] = {NewAddress};
    static constexpr FrameSpec Spec = frameSpec("IndividualAddressWrite", "knx", ApciForm::Long10, 0x0C0, 4, Fields);

    using FrameView::FrameView;

    // The high octet comes first: 0x12 in octet 2 and 0x03 in octet 3 read as 0x1203.
    std::uint16_t getNewAddress() const { return readField<NewAddress>(); }
    void setNewAddress(std::uint16_t address) { writeField<NewAddress>(address); }
};

} // namespace tarvo::frame::knx
