/*
 * Binds APCI 0x3CF to the router status layout, whose one function octet follows the two octets
 * that hold the APCI.
 */
#pragma once

#include "frame/knx/RouterStatusFrame.h"

namespace tarvo::frame::knx {

/// A_Write_Router_Status_Req.
class RouterStatusWrite final : public RouterStatusFrame<RouterStatusWrite>
{
public:
    static constexpr FrameSpec Spec = frameSpec("RouterStatusWrite", "knx", ApciForm::Long10, 0x3CF, MinSize, Fields);

    using RouterStatusFrame::RouterStatusFrame;
};

} // namespace tarvo::frame::knx
