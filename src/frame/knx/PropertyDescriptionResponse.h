#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyDescription_Response. Bit 6 of octet 5 and the high nibble of octet 6 belong to no field.
class PropertyDescriptionResponse final
    : public DescriptionAccess<PropertyDescriptionFrame<PropertyDescriptionResponse>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyDescriptionResponse", "knx", ApciForm::Long10, 0x3D9, 9, ResponseFields);

    using DescriptionAccess::DescriptionAccess;

    std::uint8_t getType() const { return readField<Type>(); }
    void setType(std::uint8_t type) { writeField<Type>(type); }
};

} // namespace tarvo::frame::knx
