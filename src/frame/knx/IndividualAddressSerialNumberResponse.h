/*
 * Ties the serial number layout to APCI 0x3DD; its size of 12 is 8 octets up to the serial
 * number's end plus the 4 reserved ones.
 */
#pragma once

#include "frame/knx/IndividualAddressSerialNumberFrame.h"

namespace tarvo::frame::knx {

/// A_IndividualAddressSerialNumber_Response.
class IndividualAddressSerialNumberResponse final
    : public IndividualAddressSerialNumberFrame<IndividualAddressSerialNumberResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("IndividualAddressSerialNumberResponse", "knx", ApciForm::Long10, 0x3DD, 12, SerialNumberFields);

    using IndividualAddressSerialNumberFrame::IndividualAddressSerialNumberFrame;
};

} // namespace tarvo::frame::knx
