/*
 * Gives the group property value messages one octet layout and one set of accessors over
 * FrameView. A derived class passes itself as Derived and names ReadFields or DataFields in its
 * Spec, so the layout is kept in one place. Its fields start at octet 2, behind the two octets
 * that the 10-bit APCI reaches into.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The group property value frames: object type, an 8-bit instance, property id and the data.
template <class Derived>
class GroupPropValueFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec ObjectType = u16("object_type", 2);
    static constexpr FieldSpec ObjectInstance = u8("object_instance", 4);
    static constexpr FieldSpec PropertyId = u8("property_id", 5);
    static constexpr FieldSpec Data = tail("data", 6);
    // Equals the offset of Data: 2 + 2 + 1 + 1 = 6, so an empty data tail still meets it.
    static constexpr std::size_t MinSize = 6;
    static constexpr FieldSpec ReadFields[] = {ObjectType, ObjectInstance, PropertyId};
    static constexpr FieldSpec DataFields[] = {ObjectType, ObjectInstance, PropertyId, Data};

    using FrameView<Derived>::FrameView;

    std::uint16_t getObjectType() const { return this->template readField<ObjectType>(); }
    void setObjectType(std::uint16_t type) { this->template writeField<ObjectType>(type); }
    std::uint8_t getObjectInstance() const { return this->template readField<ObjectInstance>(); }
    void setObjectInstance(std::uint8_t instance) { this->template writeField<ObjectInstance>(instance); }
    std::uint8_t getPropertyId() const { return this->template readField<PropertyId>(); }
    void setPropertyId(std::uint8_t id) { this->template writeField<PropertyId>(id); }
};

} // namespace tarvo::frame::knx
