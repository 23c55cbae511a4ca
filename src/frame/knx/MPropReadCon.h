#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// M_PropRead.con: the elements read follow as data.
class MPropReadCon final : public MPropView<MPropReadCon, 0xFB>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MPropReadCon", "knx", ApciForm::None, 0, HeaderSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
