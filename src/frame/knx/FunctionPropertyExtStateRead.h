#pragma once

#include "frame/knx/FunctionPropertyExtFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyExtState_Read: reads a function property's state with the input data of the tail.
class FunctionPropertyExtStateRead final : public FunctionPropertyExtFrame<FunctionPropertyExtStateRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyExtStateRead", "knx", ApciForm::Long10, 0x1D5, 7, RequestFields, Defaults);

    using FunctionPropertyExtFrame::FunctionPropertyExtFrame;
};

} // namespace tarvo::frame::knx
