#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Read: the short APCI and nothing else.
class GroupValueRead final : public FrameView<GroupValueRead>
{
public:
    static constexpr FrameDescriptor Descriptor = frameDescriptor("GroupValueRead", "knx", ApciForm::Short4, 0, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
