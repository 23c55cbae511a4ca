#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_Open_Routing_Table_Req: the APCI and nothing else.
class RoutingTableOpen final : public FrameView<RoutingTableOpen>
{
public:
    static constexpr FrameSpec Spec = frameSpec("RoutingTableOpen", "knx", ApciForm::Long10, 0x3C0, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
