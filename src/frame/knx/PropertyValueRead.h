/*
 * Binds APCI 0x3D5 to the property value layout without its data tail, since a read names elements
 * by count and start index only.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyValue_Read.
class PropertyValueRead final : public ElementRangeAccess<PropertyValueFrame<PropertyValueRead>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyValueRead", "knx", ApciForm::Long10, 0x3D5, MinSize, RequestFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
