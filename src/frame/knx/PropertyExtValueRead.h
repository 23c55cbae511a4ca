#pragma once

#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_Read.
class PropertyExtValueRead final : public PropertyExtValueFrame<PropertyExtValueRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueRead", "knx", ApciForm::Long10, 0x1CC, MinSize, RequestFields, Defaults);

    using PropertyExtValueFrame::PropertyExtValueFrame;
};

} // namespace tarvo::frame::knx
