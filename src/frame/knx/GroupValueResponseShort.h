#pragma once

#include "frame/knx/GroupValueShortFrame.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Response with a value of up to 6 bits beside the APCI.
class GroupValueResponseShort final : public GroupValueShortFrame<GroupValueResponseShort>
{
public:
    static constexpr FrameSpec Spec = frameSpec("GroupValueResponseShort", "knx", ApciForm::Short4, 1, MinSize, Fields);

    using GroupValueShortFrame::GroupValueShortFrame;
};

} // namespace tarvo::frame::knx
