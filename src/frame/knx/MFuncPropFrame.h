#pragma once

#include "frame/knx/CemiManagementFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// The function-property header of the cEMI function-property messages (M_FuncPropCommand.req,
/// M_FuncPropStateRead.req and their confirmation): interface object, then a request's data from
/// octet 5, or a confirmation's return code in octet 5 and its data from octet 6. Defaults: the
/// message code Code and object instance 1.
template <class Derived, std::uint8_t Code>
class MFuncPropFrame : public CemiManagementFrame<Derived, Code>
{
    using Base = CemiManagementFrame<Derived, Code>;

public:
    static constexpr FieldDescriptor ReturnCode = u8("return_code", 5);
    static constexpr FieldDescriptor RequestData = tail("data", 5);
    static constexpr FieldDescriptor ConfirmationData = tail("data", 6);
    static constexpr std::size_t HeaderSize = 5;
    static constexpr std::size_t ConfirmationSize = 6;
    static constexpr FieldDescriptor HeaderFields[] = {Base::MessageCode, Base::InterfaceObjectType,
                                                       Base::ObjectInstance, Base::PropertyId};
    static constexpr FieldDescriptor RequestFields[] = {Base::MessageCode, Base::InterfaceObjectType,
                                                        Base::ObjectInstance, Base::PropertyId, RequestData};
    static constexpr FieldDescriptor ConfirmationFields[] = {Base::MessageCode, Base::InterfaceObjectType,
                                                             Base::ObjectInstance, Base::PropertyId,
                                                             ReturnCode,          ConfirmationData};
    static constexpr FieldDefault Defaults[] = {{Base::MessageCode, Code}, {Base::ObjectInstance, 1}};

    using Base::Base;
};

/// A function-property message of the family with its header accessors.
template <class Derived, std::uint8_t Code>
using MFuncPropView = InterfaceObjectAccess<MFuncPropFrame<Derived, Code>>;

/// A function-property confirmation of the family: the header accessors and the return code.
template <class Derived, std::uint8_t Code>
using MFuncPropConView = ReturnCodeAccess<MFuncPropView<Derived, Code>>;

} // namespace tarvo::frame::knx
