/*
 * Binds APCI 0x3C3 to the shared number and address layout, with the data field list and no
 * defaults of its own.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Write_Routing_Table_Req.
class RoutingTableWrite final : public NumberAddressFrame<RoutingTableWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RoutingTableWrite", "knx", ApciForm::Long10, 0x3C3, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
