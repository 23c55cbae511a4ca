/*
 * Ties the shared group property value layout to APCI 0x3EA with DataFields, the value to write
 * starting at octet 6.
 */
#pragma once

#include "frame/knx/GroupPropValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupPropValue_Write.
class GroupPropValueWrite final : public GroupPropValueFrame<GroupPropValueWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("GroupPropValueWrite", "knx", ApciForm::Long10, 0x3EA, MinSize, DataFields);

    using GroupPropValueFrame::GroupPropValueFrame;
};

} // namespace tarvo::frame::knx
