#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// A function-property confirmation: the header, the return code, then the result data.
class MFuncPropCon final : public MFuncPropConView<MFuncPropCon, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncPropCon", "knx", ApciForm::None, 0, ConfirmationSize, ConfirmationFields, Defaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
