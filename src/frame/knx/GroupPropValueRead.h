/*
 * Ties the shared group property value layout to APCI 0x3E8 with ReadFields, so no data field is
 * described behind octet 5.
 */
#pragma once

#include "frame/knx/GroupPropValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupPropValue_Read.
class GroupPropValueRead final : public GroupPropValueFrame<GroupPropValueRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("GroupPropValueRead", "knx", ApciForm::Long10, 0x3E8, MinSize, ReadFields);

    using GroupPropValueFrame::GroupPropValueFrame;
};

} // namespace tarvo::frame::knx
