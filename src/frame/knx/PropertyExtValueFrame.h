/*
 * Gives the extended property value frames their offsets, field lists and presets. An element
 * count in octet 7 and a start index in octets 8 and 9 follow the object header; the field list a
 * frame picks decides whether octet 10 starts nothing, data or a return code.
 */
#pragma once

#include "frame/knx/ExtObjectFrame.h"

namespace tarvo::frame::knx {

/// The layout shared by the six extended property value frames.
template <class Derived>
class PropertyExtValueFrame : public ExtObjectFrame<Derived>
{
    using Base = ExtObjectFrame<Derived>;

public:
    static constexpr FieldSpec NrOfElem = u8("nr_of_elem", 7);
    static constexpr FieldSpec StartIndex = u16("start_index", 8);
    // Overlaps the first octet of Data, so no field list here names both.
    static constexpr FieldSpec ReturnCode = u8("return_code", 10);
    static constexpr FieldSpec Data = tail("data", 10);
    // Ends with the start index; a return code needs one octet more.
    static constexpr std::size_t MinSize = 10;
    static constexpr FieldSpec RequestFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                                  NrOfElem, StartIndex};
    static constexpr FieldSpec DataFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                               NrOfElem, StartIndex, Data};
    static constexpr FieldSpec ResultFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                                 NrOfElem, StartIndex, ReturnCode};
    static constexpr FieldDefault Defaults[] = {
        {Base::ObjectInstance, 1}, {Base::PropertyId, 1}, {NrOfElem, 1}, {StartIndex, 1}};

    using Base::Base;
};

} // namespace tarvo::frame::knx
