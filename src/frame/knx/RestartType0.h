#pragma once

#include "frame/knx/RestartFrame.h"

namespace tarvo::frame::knx {

/// A_Restart of type 0, the basic restart.
class RestartType0 final : public RestartFrame<RestartType0>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RestartType0", "knx", ApciForm::Short4, Apci, 2, Type0Fields, Type0Defaults);

    using RestartFrame::RestartFrame;
};

} // namespace tarvo::frame::knx
