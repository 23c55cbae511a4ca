#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyValue_Write: the element octets to write follow as the data tail.
class PropertyValueWrite final : public ElementRangeAccess<PropertyValueFrame<PropertyValueWrite>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyValueWrite", "knx", ApciForm::Long10, 0x3D7, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
