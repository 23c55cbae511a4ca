/*
 * Gives the function property state read its APCI; its layout is the same request list that the
 * command uses.
 */
#pragma once

#include "frame/knx/FunctionPropertyFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyState_Read.
class FunctionPropertyStateRead final : public FunctionPropertyFrame<FunctionPropertyStateRead>
{
public:
    // Data starts at octet 4, so it may be empty.
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyStateRead", "knx", ApciForm::Long10, 0x2C8, 4, RequestFields);

    using FunctionPropertyFrame::FunctionPropertyFrame;
};

} // namespace tarvo::frame::knx
