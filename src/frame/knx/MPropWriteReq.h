#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// M_PropWrite.req: the elements to write follow as data.
class MPropWriteReq final : public MPropView<MPropWriteReq, 0xF6>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MPropWriteReq", "knx", ApciForm::None, 0, HeaderSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
