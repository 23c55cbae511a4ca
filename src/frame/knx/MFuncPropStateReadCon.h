#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// The function-property confirmation (0xFA answers both kinds of request): the header, the
/// return code, then the result data.
class MFuncPropStateReadCon final : public MFuncPropConView<MFuncPropStateReadCon, 0xFA>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncPropStateReadCon", "knx", ApciForm::None, 0, ConfirmationSize, ConfirmationFields, Defaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
