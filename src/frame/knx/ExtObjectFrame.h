#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Frames in extended addressing: a 16-bit interface object type (octets 2..3), a 12-bit
/// object instance (octet 4 and the high nibble of octet 5) and a 12-bit property id
/// (the low nibble of octet 5 and octet 6). Instance and id default to 1.
template <class Derived>
class ExtObjectFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec InterfaceObjectType = u16("interface_object_type", 2);
    static constexpr FieldSpec ObjectInstance = bits("object_instance", 4, 7, 12);
    static constexpr FieldSpec PropertyId = bits("property_id", 5, 3, 12);

    using FrameView<Derived>::FrameView;

    std::uint16_t getInterfaceObjectType() const { return this->template readField<InterfaceObjectType>(); }
    void setInterfaceObjectType(std::uint16_t type) { this->template writeField<InterfaceObjectType>(type); }
    std::uint16_t getObjectInstance() const { return this->template readField<ObjectInstance>(); }
    void setObjectInstance(std::uint16_t instance) { this->template writeField<ObjectInstance>(instance); }
    std::uint16_t getPropertyId() const { return this->template readField<PropertyId>(); }
    void setPropertyId(std::uint16_t id) { this->template writeField<PropertyId>(id); }
};

} // namespace tarvo::frame::knx
