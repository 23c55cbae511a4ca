/*
 * Binds APCI 0x3C2 to the shared number and address layout, with the same data field list as the
 * routing table write.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Routing_Table_Res.
class RoutingTableResponse final : public NumberAddressFrame<RoutingTableResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RoutingTableResponse", "knx", ApciForm::Long10, 0x3C2, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
