/*
 * Lays out the frames that describe a property, adding a property index in octet 4 and the
 * description in octets 5 to 8. The read takes ReadFields and the response ResponseFields, both
 * over the same offsets.
 */
#pragma once

#include "frame/knx/ObjectPropertyFrame.h"

namespace tarvo::frame::knx {

/// The property description read and response: a property named by object index,
/// property id and property index, and in the response its description.
template <class Derived>
class PropertyDescriptionFrame : public ObjectPropertyFrame<Derived>
{
    using Base = ObjectPropertyFrame<Derived>;

public:
    static constexpr FieldSpec PropertyIndex = u8("property_index", 4);
    static constexpr FieldSpec WriteEnabled = bits("write_enabled", 5, 7, 1);
    // Bits 5 to 0 of octet 5, so values run from 0 to 63.
    static constexpr FieldSpec Type = bits("type", 5, 5, 6);
    // Twelve bits, from bit 3 of octet 6 through octet 7: octets 0x01 0x23 give 0x123, which is
    // 291.
    static constexpr FieldSpec MaxNrOfElem = bits("max_nr_of_elem", 6, 3, 12);
    static constexpr FieldSpec ReadLevelAccess = bits("read_level_access", 8, 7, 4);
    static constexpr FieldSpec WriteLevelAccess = bits("write_level_access", 8, 3, 4);
    static constexpr FieldSpec ReadFields[] = {Base::ObjectIndex, Base::PropertyId, PropertyIndex};
    static constexpr FieldSpec ResponseFields[] = {Base::ObjectIndex, Base::PropertyId, PropertyIndex,  WriteEnabled,
                                                   Type,           MaxNrOfElem,      ReadLevelAccess, WriteLevelAccess};

    using Base::Base;

    std::uint8_t getPropertyIndex() const { return this->template readField<PropertyIndex>(); }
    void setPropertyIndex(std::uint8_t index) { this->template writeField<PropertyIndex>(index); }
};

} // namespace tarvo::frame::knx
