#pragma once

#include "frame/knx/FunctionPropertyExtFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyExtCommand: runs a function property with the input data of the tail.
class FunctionPropertyExtCommand final : public FunctionPropertyExtFrame<FunctionPropertyExtCommand>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyExtCommand", "knx", ApciForm::Long10, 0x1D4, 7, RequestFields, Defaults);

    using FunctionPropertyExtFrame::FunctionPropertyExtFrame;
};

} // namespace tarvo::frame::knx
