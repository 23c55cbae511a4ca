#pragma once

#include "frame/FrameView.h"

#include <cstdint>

namespace tarvo::frame::knx {

/// The cEMI local-management messages: the message code in octet 0 (Code its default), and for
/// the property and function-property services the interface object they address: its type
/// (octets 1-2), instance (octet 3) and property id (octet 4).
template <class Derived, std::uint8_t Code>
class CemiManagementFrame : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor MessageCode = u8("message_code", 0);
    static constexpr FieldDescriptor InterfaceObjectType = u16("interface_object_type", 1);
    static constexpr FieldDescriptor ObjectInstance = u8("object_instance", 3);
    static constexpr FieldDescriptor PropertyId = u8("property_id", 4);
    static constexpr FieldDescriptor CodeFields[] = {MessageCode};
    static constexpr FieldDefault CodeDefaults[] = {{MessageCode, Code}};

    using FrameView<Derived>::FrameView;

    std::uint8_t getMessageCode() const { return this->template readField<MessageCode>(); }
    void setMessageCode(std::uint8_t code) { this->template writeField<MessageCode>(code); }
};

/// The accessors of the interface object that a property or function-property message addresses.
template <class Base>
class InterfaceObjectAccess : public Base
{
public:
    using Base::Base;
    std::uint16_t getInterfaceObjectType() const { return this->template readField<Base::InterfaceObjectType>(); }
    void setInterfaceObjectType(std::uint16_t type) { this->template writeField<Base::InterfaceObjectType>(type); }
    std::uint8_t getObjectInstance() const { return this->template readField<Base::ObjectInstance>(); }
    void setObjectInstance(std::uint8_t instance) { this->template writeField<Base::ObjectInstance>(instance); }
    std::uint8_t getPropertyId() const { return this->template readField<Base::PropertyId>(); }
    void setPropertyId(std::uint8_t id) { this->template writeField<Base::PropertyId>(id); }
};

} // namespace tarvo::frame::knx
