/*
 * Binds APCI 0x3C8 to the shared number and address layout, with the read field list and no
 * defaults of its own.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Router_Memory_Req.
class RouterMemoryRead final : public NumberAddressFrame<RouterMemoryRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RouterMemoryRead", "knx", ApciForm::Long10, 0x3C8, MinSize, ReadFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
