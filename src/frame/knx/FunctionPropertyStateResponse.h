#pragma once

#include "frame/knx/FunctionPropertyFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyState_Response: the return code, then the data.
class FunctionPropertyStateResponse final : public FunctionPropertyFrame<FunctionPropertyStateResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyStateResponse", "knx", ApciForm::Long10, 0x2C9, 5, ResponseFields);

    using FunctionPropertyFrame::FunctionPropertyFrame;

    std::uint8_t getReturnCode() const { return readField<ReturnCode>(); }
    void setReturnCode(std::uint8_t code) { writeField<ReturnCode>(code); }
};

} // namespace tarvo::frame::knx
