#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// Any function-property message as its header alone, whatever its message code.
class MFuncProp final : public MFuncPropView<MFuncProp, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncProp", "knx", ApciForm::None, 0, HeaderSize, HeaderFields, Defaults);

    using InterfaceObjectAccess::InterfaceObjectAccess;
};

} // namespace tarvo::frame::knx
