/*
 * Binds APCI 0x1D1 to the extended property value layout with element data from octet 10.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_InfoReport: a spontaneous report of element data.
class PropertyExtValueInfoReport final : public ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueInfoReport>>
{
public:
    // The preset count of 1 is fixed, not derived from the data.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueInfoReport", "knx", ApciForm::Long10, 0x1D1, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
