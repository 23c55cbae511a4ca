#pragma once

#include "frame/knx/FunctionPropertyExtFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyExtState_Response: the return code, then the result data.
class FunctionPropertyExtStateResponse final : public FunctionPropertyExtFrame<FunctionPropertyExtStateResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyExtStateResponse", "knx", ApciForm::Long10, 0x1D6, 8, ResponseFields, Defaults);

    using FunctionPropertyExtFrame::FunctionPropertyExtFrame;

    std::uint8_t getReturnCode() const { return readField<ReturnCode>(); }
    void setReturnCode(std::uint8_t code) { writeField<ReturnCode>(code); }
};

} // namespace tarvo::frame::knx
