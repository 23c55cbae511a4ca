/*
 * Binds APCI 0x3CE to the router status layout; only this code and the name set it apart from the
 * read and write.
 */
#pragma once

#include "frame/knx/RouterStatusFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Router_Status_Res.
class RouterStatusResponse final : public RouterStatusFrame<RouterStatusResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RouterStatusResponse", "knx", ApciForm::Long10, 0x3CE, MinSize, Fields);

    using RouterStatusFrame::RouterStatusFrame;
};

} // namespace tarvo::frame::knx
