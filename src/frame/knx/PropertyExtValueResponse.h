#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_Response: the element data follow as the tail.
class PropertyExtValueResponse final : public ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueResponse>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueResponse", "knx", ApciForm::Long10, 0x1CD, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
