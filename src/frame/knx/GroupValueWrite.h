#pragma once

#include "frame/knx/GroupValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Write with its value in the data octets.
class GroupValueWrite final : public GroupValueFrame<GroupValueWrite>
{
public:
    static constexpr FrameSpec Spec = frameSpec("GroupValueWrite", "knx", ApciForm::Short4, 2, MinSize, Fields);

    using GroupValueFrame::GroupValueFrame;
};

} // namespace tarvo::frame::knx
