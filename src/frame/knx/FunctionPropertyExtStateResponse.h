/*
 * Combines the extended function property layout with the return code accessors, which find the
 * field through the family's ReturnCode spec.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/FunctionPropertyExtFrame.h"

namespace tarvo::frame::knx {

/// A_FunctionPropertyExtState_Response: the return code, then the result data.
class FunctionPropertyExtStateResponse final
    : public ReturnCodeAccess<FunctionPropertyExtFrame<FunctionPropertyExtStateResponse>>
{
public:
    // Minimum size 8 covers octet 7, the return code; result data may be empty.
    static constexpr FrameSpec Spec =
        frameSpec("FunctionPropertyExtStateResponse", "knx", ApciForm::Long10, 0x1D6, 8, ResponseFields, Defaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
