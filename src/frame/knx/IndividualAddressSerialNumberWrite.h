/*
 * Ties the serial number layout to APCI 0x3DE and adds accessors for the new address, which the
 * read and the response do not describe.
 */
#pragma once

#include "frame/knx/IndividualAddressSerialNumberFrame.h"

namespace tarvo::frame::knx {

/// A_IndividualAddressSerialNumber_Write: the serial number, then the new address.
class IndividualAddressSerialNumberWrite final
    : public IndividualAddressSerialNumberFrame<IndividualAddressSerialNumberWrite>
{
public:
    // The size is 2 + 6 + 2 + 4 = 14, the last 4 being the reserved octets.
    static constexpr FrameSpec Spec =
        frameSpec("IndividualAddressSerialNumberWrite", "knx", ApciForm::Long10, 0x3DE, 14, WriteFields);

    using IndividualAddressSerialNumberFrame::IndividualAddressSerialNumberFrame;

    std::uint16_t getNewAddress() const { return readField<NewAddress>(); }
    void setNewAddress(std::uint16_t address) { writeField<NewAddress>(address); }
};

} // namespace tarvo::frame::knx
