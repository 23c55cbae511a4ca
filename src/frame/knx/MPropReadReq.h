/*
 * Binds message code 0xFC to the shared property header.
 */
#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// M_PropRead.req.
class MPropReadReq final : public MPropView<MPropReadReq, 0xFC>
{
public:
    // HeaderFields leaves out Data: the request names elements and carries none.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MPropReadReq", "knx", ApciForm::None, 0, HeaderSize, HeaderFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
