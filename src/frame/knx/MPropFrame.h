#pragma once

#include "frame/knx/CemiManagementFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// The property service header of the cEMI property messages (M_PropRead, M_PropWrite,
/// M_PropInfo): interface object, the number of elements in bits 7-4 of octet 5 and the 12-bit
/// start index in bits 3-0 of octet 5 and octet 6, then the data, or in a negative response the
/// error code. Defaults: the message code Code, object instance 1, one element from index 1.
template <class Derived, std::uint8_t Code>
class MPropFrame : public CemiManagementFrame<Derived, Code>
{
    using Base = CemiManagementFrame<Derived, Code>;

public:
    static constexpr FieldDescriptor NrOfElem = bits("nr_of_elem", 5, 7, 4);
    static constexpr FieldDescriptor StartIndex = bits("start_index", 5, 3, 12);
    static constexpr FieldDescriptor Data = tail("data", 7);
    static constexpr FieldDescriptor Error = u8("error", 7);
    static constexpr std::size_t HeaderSize = 7;
    static constexpr std::size_t NegativeSize = 8;
    static constexpr FieldDescriptor HeaderFields[] = {Base::MessageCode, Base::InterfaceObjectType,
                                                       Base::ObjectInstance, Base::PropertyId, NrOfElem, StartIndex};
    static constexpr FieldDescriptor DataFields[] = {Base::MessageCode, Base::InterfaceObjectType, Base::ObjectInstance,
                                                     Base::PropertyId,  NrOfElem,                  StartIndex,
                                                     Data};
    static constexpr FieldDescriptor NegativeFields[] = {Base::MessageCode, Base::InterfaceObjectType,
                                                         Base::ObjectInstance, Base::PropertyId,
                                                         NrOfElem,          StartIndex,
                                                         Error};
    static constexpr FieldDefault Defaults[] = {
        {Base::MessageCode, Code}, {Base::ObjectInstance, 1}, {NrOfElem, 1}, {StartIndex, 1}};

    using Base::Base;
};

/// A property message of the family: its header accessors and element range.
template <class Derived, std::uint8_t Code>
using MPropView = ElementRangeAccess<InterfaceObjectAccess<MPropFrame<Derived, Code>>>;

} // namespace tarvo::frame::knx
