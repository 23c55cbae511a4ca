#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Read: the short APCI and nothing else.
class GroupValueRead final : public FrameView<GroupValueRead>
{
public:
    static constexpr FrameSpec Spec = frameSpec("GroupValueRead", "knx", ApciForm::Short4, 0, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
