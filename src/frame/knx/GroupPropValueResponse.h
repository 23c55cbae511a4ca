/*
 * Ties the shared group property value layout to APCI 0x3E9 with DataFields, so the value read
 * starts at octet 6.
 */
#pragma once

#include "frame/knx/GroupPropValueFrame.h"

namespace tarvo::frame::knx {

/// A_GroupPropValue_Response.
class GroupPropValueResponse final : public GroupPropValueFrame<GroupPropValueResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("GroupPropValueResponse", "knx", ApciForm::Long10, 0x3E9, MinSize, DataFields);

    using GroupPropValueFrame::GroupPropValueFrame;
};

} // namespace tarvo::frame::knx
