/*
 * Binds APCI 0x3CD to the router status layout: three octets at least, the function octet included
 * even in a read.
 */
#pragma once

#include "frame/knx/RouterStatusFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Router_Status_Req.
class RouterStatusRead final : public RouterStatusFrame<RouterStatusRead>
{
public:
    static constexpr FrameSpec Spec = frameSpec("RouterStatusRead", "knx", ApciForm::Long10, 0x3CD, MinSize, Fields);

    using RouterStatusFrame::RouterStatusFrame;
};

} // namespace tarvo::frame::knx
