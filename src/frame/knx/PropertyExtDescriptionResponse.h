/*
 * Binds APCI 0x1D3 to the full extended description and adds accessors for the DPT numbers and the
 * PDT.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/PropertyExtDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtDescription_Response. Bit 6 of octet 13 belongs to no field.
class PropertyExtDescriptionResponse final
    : public DescriptionAccess<PropertyExtDescriptionFrame<PropertyExtDescriptionResponse>>
{
public:
    // The minimum of 17 takes in octet 16, which holds both access levels; Defaults presets
    // nothing past the property index.
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtDescriptionResponse", "knx", ApciForm::Long10, 0x1D3, 17, ResponseFields, Defaults);

    using DescriptionAccess::DescriptionAccess;

    std::uint16_t getMainDPT() const { return readField<MainDpt>(); }
    void setMainDPT(std::uint16_t number) { writeField<MainDpt>(number); }
    std::uint16_t getSubDPT() const { return readField<SubDpt>(); }
    void setSubDPT(std::uint16_t number) { writeField<SubDpt>(number); }
    // Six bits, 0 to 63, beside the write-enabled bit in octet 13.
    std::uint8_t getPDT() const { return readField<Pdt>(); }
    void setPDT(std::uint8_t type) { writeField<Pdt>(type); }
};

} // namespace tarvo::frame::knx
