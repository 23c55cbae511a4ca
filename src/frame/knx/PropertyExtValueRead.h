/*
 * Binds APCI 0x1CC to the extended property value layout without data.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_Read.
class PropertyExtValueRead final : public ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueRead>>
{
public:
    // RequestFields stops at the start index in octet 9, the last one MinSize covers.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueRead", "knx", ApciForm::Long10, 0x1CC, MinSize, RequestFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
