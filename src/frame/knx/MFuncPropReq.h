#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// A function-property request of either kind (command or state read): the header, then the data.
class MFuncPropReq final : public MFuncPropView<MFuncPropReq, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncPropReq", "knx", ApciForm::None, 0, HeaderSize, RequestFields, Defaults);

    using InterfaceObjectAccess::InterfaceObjectAccess;
};

} // namespace tarvo::frame::knx
