#pragma once

#include "frame/knx/FunctionPropertyFrame.h"

namespace tarvo::frame::knx {

/// The short, negative form of A_FunctionPropertyState_Response: it ends after the property id.
class FunctionPropertyStateResponse_Negative final : public FunctionPropertyFrame<FunctionPropertyStateResponse_Negative>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyStateResponse_Negative", "knx", ApciForm::Long10, 0x2C9, 4, NegativeFields);

    using FunctionPropertyFrame::FunctionPropertyFrame;
};

} // namespace tarvo::frame::knx
