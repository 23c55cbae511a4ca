#pragma once

#include "frame/knx/GroupValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Response with its value in the data octets.
class GroupValueResponse final : public GroupValueFrame<GroupValueResponse>
{
public:
    static constexpr FrameSpec Spec = frameSpec("GroupValueResponse", "knx", ApciForm::Short4, 1, MinSize, Fields);

    using GroupValueFrame::GroupValueFrame;
};

} // namespace tarvo::frame::knx
