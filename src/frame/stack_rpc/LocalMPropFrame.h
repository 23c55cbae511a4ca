#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// The local property access of the stack-RPC protocol (a read and a write, each as request and
/// response): the addressing of a local property read or write, each field in whole octets
/// behind the header (body length 6), and, except in the read request, data from octet 18 to the
/// end. A request and its response share their service and octets; only the class tells them
/// apart. The body length is the caller's to keep: setData does not change it.
template <class Derived, std::uint16_t ServiceCode>
class LocalMPropFrame : public StackRpcFrame<Derived, ServiceCode, 6>
{
    using Base = StackRpcFrame<Derived, ServiceCode, 6>;

public:
    static constexpr FieldDescriptor InterfaceObjectType = u16("interface_object_type", 12);
    static constexpr FieldDescriptor ObjectInstance = u8("object_instance", 14);
    static constexpr FieldDescriptor PropertyId = u8("property_id", 15);
    static constexpr FieldDescriptor NumberOfElements = u8("number_of_elements", 16);
    static constexpr FieldDescriptor StartIndex = u8("start_index", 17);
    static constexpr FieldDescriptor Data = tail("data", 18);
    static constexpr auto AddressFields =
        Base::withHeader({InterfaceObjectType, ObjectInstance, PropertyId, NumberOfElements, StartIndex});
    static constexpr auto DataFields =
        Base::withHeader({InterfaceObjectType, ObjectInstance, PropertyId, NumberOfElements, StartIndex, Data});

    using Base::Base;

    void setInterfaceObjectType(std::uint16_t type) { this->template writeField<InterfaceObjectType>(type); }
    std::uint16_t getInterfaceObjectType() const { return this->template readField<InterfaceObjectType>(); }
    void setObjectInstance(std::uint8_t instance) { this->template writeField<ObjectInstance>(instance); }
    std::uint8_t getObjectInstance() const { return this->template readField<ObjectInstance>(); }
    void setPropertyID(std::uint8_t id) { this->template writeField<PropertyId>(id); }
    std::uint8_t getPropertyID() const { return this->template readField<PropertyId>(); }
    void setNumberOfElements(std::uint8_t count) { this->template writeField<NumberOfElements>(count); }
    std::uint8_t getNumberOfElements() const { return this->template readField<NumberOfElements>(); }
    void setStartIndex(std::uint8_t index) { this->template writeField<StartIndex>(index); }
    std::uint8_t getStartIndex() const { return this->template readField<StartIndex>(); }
};

} // namespace tarvo::frame::stack_rpc
