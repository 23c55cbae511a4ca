/*
 * Combines the function property layout with return code accessors for the state response that
 * carries a result.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/FunctionPropertyFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyState_Response: the return code, then the data.
class FunctionPropertyStateResponse final
    : public ReturnCodeAccess<FunctionPropertyFrame<FunctionPropertyStateResponse>>
{
public:
    // The negative form shares APCI 0x2C9 but ends before the return code at octet 4.
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyStateResponse", "knx", ApciForm::Long10, 0x2C9, 5, ResponseFields);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
