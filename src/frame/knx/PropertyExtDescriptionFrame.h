/*
 * Lays out the frames that describe a property in the extended services. After the object header
 * come the description type and property index, packed into octets 7 and 8; the description itself
 * fills octets 9 to 16 of the response.
 */
#pragma once

#include "frame/knx/ExtObjectFrame.h"

namespace tarvo::frame::knx {

/// The extended property description read and response: a property chosen by id, or by
/// index when the id is 0, and in the response its description.
template <class Derived>
class PropertyExtDescriptionFrame : public ExtObjectFrame<Derived>
{
    using Base = ExtObjectFrame<Derived>;

public:
    static constexpr FieldSpec DescriptionType = bits("description_type", 7, 7, 4);
    // The low nibble of octet 7 holds the top four bits: octets 0x12 0x34 give description type 1
    // and index 0x234.
    static constexpr FieldSpec PropertyIndex = bits("property_index", 7, 3, 12);
    static constexpr FieldSpec MainDpt = u16("main_dpt", 9);
    static constexpr FieldSpec SubDpt = u16("sub_dpt", 11);
    static constexpr FieldSpec WriteEnabled = bits("write_enabled", 13, 7, 1);
    static constexpr FieldSpec Pdt = bits("pdt", 13, 5, 6);
    // A full 16 bits here, against 12 in PropertyDescriptionFrame.
    static constexpr FieldSpec MaxNrOfElem = u16("max_nr_of_elem", 14);
    static constexpr FieldSpec ReadLevelAccess = bits("read_level_access", 16, 7, 4);
    static constexpr FieldSpec WriteLevelAccess = bits("write_level_access", 16, 3, 4);
    static constexpr FieldSpec ReadFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                               DescriptionType, PropertyIndex};
    static constexpr FieldSpec ResponseFields[] = {
        Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId, DescriptionType, PropertyIndex, MainDpt,
        SubDpt, WriteEnabled, Pdt, MaxNrOfElem, ReadLevelAccess, WriteLevelAccess};
    // With id 1 preset, a new frame selects by id; the preset index counts only once the id is set
    // to 0.
    static constexpr FieldDefault Defaults[] = {
        {Base::ObjectInstance, 1}, {Base::PropertyId, 1}, {DescriptionType, 0}, {PropertyIndex, 1}};

    using Base::Base;

    std::uint8_t getDescriptionType() const { return this->template readField<DescriptionType>(); }
    void setDescriptionType(std::uint8_t type) { this->template writeField<DescriptionType>(type); }
    // Twelve bits in a 16-bit type, so the largest index the field holds is 4095.
    std::uint16_t getPropertyIndex() const { return this->template readField<PropertyIndex>(); }
    void setPropertyIndex(std::uint16_t index) { this->template writeField<PropertyIndex>(index); }
};

} // namespace tarvo::frame::knx
