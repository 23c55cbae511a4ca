/*
 * Places the element count, start index and data behind the object index and property id, so that
 * each property value frame has only to choose its APCI and a field list with or without data.
 */
#pragma once

#include "frame/knx/ObjectPropertyFrame.h"

namespace tarvo::frame::knx {

/// The layout shared by the property value read, response and write frames.
template <class Derived>
class PropertyValueFrame : public ObjectPropertyFrame<Derived>
{
    using Base = ObjectPropertyFrame<Derived>;

public:
    static constexpr FieldSpec NrOfElem = bits("nr_of_elem", 4, 7, 4);
    // Crosses an octet boundary: the low nibble of octet 4, then octet 5. The defaults of one
    // element from index 1 thus give 0x10 0x01.
    static constexpr FieldSpec StartIndex = bits("start_index", 4, 3, 12);
    static constexpr FieldSpec Data = tail("data", 6);
    static constexpr std::size_t MinSize = 6;
    static constexpr FieldSpec RequestFields[] = {Base::ObjectIndex, Base::PropertyId, NrOfElem, StartIndex};
    static constexpr FieldSpec DataFields[] = {Base::ObjectIndex, Base::PropertyId, NrOfElem, StartIndex, Data};
    static constexpr FieldDefault Defaults[] = {{NrOfElem, 1}, {StartIndex, 1}};

    using Base::Base;
};

} // namespace tarvo::frame::knx
