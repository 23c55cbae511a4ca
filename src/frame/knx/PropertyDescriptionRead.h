/*
 * Binds APCI 0x3D8 to the read side of the property description layout.
 */
#pragma once

#include "frame/knx/PropertyDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyDescription_Read.
class PropertyDescriptionRead final : public PropertyDescriptionFrame<PropertyDescriptionRead>
{
public:
    // The minimum of 5 ends with the property index in octet 4.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyDescriptionRead", "knx", ApciForm::Long10, 0x3D8, 5, ReadFields);

    using PropertyDescriptionFrame::PropertyDescriptionFrame;
};

} // namespace tarvo::frame::knx
