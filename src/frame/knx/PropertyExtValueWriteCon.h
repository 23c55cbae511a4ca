/*
 * Binds APCI 0x1CE to the extended property value layout with the data to write.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_WriteCon: a write that the device confirms.
class PropertyExtValueWriteCon final : public ElementRangeAccess<PropertyExtValueFrame<PropertyExtValueWriteCon>>
{
public:
    // The fields match those of PropertyExtValueResponse; the APCI tells the two apart.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueWriteCon", "knx", ApciForm::Long10, 0x1CE, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
