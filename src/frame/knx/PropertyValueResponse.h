#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyValue_Response: the element octets follow as the data tail.
class PropertyValueResponse final : public ElementRangeAccess<PropertyValueFrame<PropertyValueResponse>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyValueResponse", "knx", ApciForm::Long10, 0x3D6, MinSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
