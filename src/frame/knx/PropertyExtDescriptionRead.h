/*
 * Binds APCI 0x1D2 to the read side of the extended description layout.
 */
#pragma once

#include "frame/knx/PropertyExtDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtDescription_Read.
class PropertyExtDescriptionRead final : public PropertyExtDescriptionFrame<PropertyExtDescriptionRead>
{
public:
    // The minimum of 9 ends with octet 8, the index's low octet.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtDescriptionRead", "knx", ApciForm::Long10, 0x1D2, 9, ReadFields, Defaults);

    using PropertyExtDescriptionFrame::PropertyExtDescriptionFrame;
};

} // namespace tarvo::frame::knx
