#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// M_PropInfo.ind: the elements follow as data.
class MPropInfoInd final : public MPropView<MPropInfoInd, 0xF7>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MPropInfoInd", "knx", ApciForm::None, 0, HeaderSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
