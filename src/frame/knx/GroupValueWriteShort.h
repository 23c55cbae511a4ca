#pragma once

#include "frame/knx/GroupValueShortFrame.h"

namespace tarvo::frame::knx {

/// A_GroupValue_Write with a value of up to 6 bits beside the APCI.
class GroupValueWriteShort final : public GroupValueShortFrame<GroupValueWriteShort>
{
public:
    static constexpr FrameSpec Spec = frameSpec("GroupValueWriteShort", "knx", ApciForm::Short4, 2, MinSize, Fields);

    using GroupValueShortFrame::GroupValueShortFrame;
};

} // namespace tarvo::frame::knx
