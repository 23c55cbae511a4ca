/*
 * Binds APCI 0x3CA to the shared number and address layout, with the same field list as the router
 * memory response.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Write_Router_Memory_Req.
class RouterMemoryWrite final : public NumberAddressFrame<RouterMemoryWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RouterMemoryWrite", "knx", ApciForm::Long10, 0x3CA, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
