/*
 * Binds APCI 0x1CF to the extended property value layout with a return code.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_WriteConRes: the device's confirmation with its return code.
class PropertyExtValueWriteConRes final
    : public ReturnCodeAccess<ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueWriteConRes>>>
{
public:
    // The minimum is 11, not MinSize, because the return code in octet 10 is required.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueWriteConRes", "knx", ApciForm::Long10, 0x1CF, 11, ResultFields, Defaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
