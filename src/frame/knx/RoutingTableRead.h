/*
 * Binds APCI 0x3C1 to the shared number and address layout, with the same read field list as the
 * router memory read.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Routing_Table_Req.
class RoutingTableRead final : public NumberAddressFrame<RoutingTableRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RoutingTableRead", "knx", ApciForm::Long10, 0x3C1, MinSize, ReadFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
