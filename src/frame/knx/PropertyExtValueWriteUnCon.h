/*
 * Binds APCI 0x1D0 to the inherited extended property layout; the field list with data is used
 * because a write carries its element octets with it.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_WriteUnCon: a write without confirmation.
class PropertyExtValueWriteUnCon final : public ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueWriteUnCon>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueWriteUnCon", "knx", ApciForm::Long10, 0x1D0, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
