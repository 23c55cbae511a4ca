#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// M_FuncPropCommand.req: the header, then the command data.
class MFuncPropCommandReq final : public MFuncPropView<MFuncPropCommandReq, 0xF8>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncPropCommandReq", "knx", ApciForm::None, 0, HeaderSize, RequestFields, Defaults);

    using InterfaceObjectAccess::InterfaceObjectAccess;
};

} // namespace tarvo::frame::knx
