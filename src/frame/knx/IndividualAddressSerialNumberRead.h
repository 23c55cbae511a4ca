/*
 * Ties the serial number layout to APCI 0x3DC; its size of 8 is the two leading octets plus the
 * 6-octet serial number, with nothing reserved behind.
 */
#pragma once

#include "frame/knx/IndividualAddressSerialNumberFrame.h"

namespace tarvo::frame::knx {

/// A_IndividualAddressSerialNumber_Read.
class IndividualAddressSerialNumberRead final
    : public IndividualAddressSerialNumberFrame<IndividualAddressSerialNumberRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("IndividualAddressSerialNumberRead", "knx", ApciForm::Long10, 0x3DC, 8, SerialNumberFields);

    using IndividualAddressSerialNumberFrame::IndividualAddressSerialNumberFrame;
};

} // namespace tarvo::frame::knx
