/*
 * Ties the shared group property value layout, data tail included, to APCI 0x3EB, with 6 octets in
 * front of the data.
 */
#pragma once

#include "frame/knx/GroupPropValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupPropValue_InfoReport.
class GroupPropValueInfoReport final : public GroupPropValueFrame<GroupPropValueInfoReport>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("GroupPropValueInfoReport", "knx", ApciForm::Long10, 0x3EB, MinSize, DataFields);

    using GroupPropValueFrame::GroupPropValueFrame;
};

} // namespace tarvo::frame::knx
