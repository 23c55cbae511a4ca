/*
 * Gives the function property command its APCI and request layout; field specs and constructors
 * come from the family template.
 */
#pragma once

#include "frame/knx/FunctionPropertyFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyCommand.
class FunctionPropertyCommand final : public FunctionPropertyFrame<FunctionPropertyCommand>
{
public:
    // Minimum size 4 permits empty data.
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyCommand", "knx", ApciForm::Long10, 0x2C7, 4, RequestFields);

    using FunctionPropertyFrame::FunctionPropertyFrame;
};

} // namespace tarvo::frame::knx
