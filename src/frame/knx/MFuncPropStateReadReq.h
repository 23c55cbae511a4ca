/*
 * Binds message code 0xF9 to the shared function-property request layout.
 */
#pragma once

#include "frame/knx/MFuncPropFrame.h"

namespace tarvo::frame::knx {

/// M_FuncPropStateRead.req: the header, then the data.
class MFuncPropStateReadReq final : public MFuncPropView<MFuncPropStateReadReq, 0xF9>
{
public:
    // The minimum is the five header octets, so a request whose data is empty still meets it.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MFuncPropStateReadReq", "knx", ApciForm::None, 0, HeaderSize, RequestFields, Defaults);

    using InterfaceObjectAccess::InterfaceObjectAccess;
};

} // namespace tarvo::frame::knx
