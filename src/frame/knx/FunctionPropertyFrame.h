#pragma once

#include "frame/knx/ObjectPropertyFrame.h"

namespace tarvo::frame::knx {

/// The function property command, state read and the two forms of the state response,
/// which share one APCI and differ only in length.
template <class Derived>
class FunctionPropertyFrame : public ObjectPropertyFrame<Derived>
{
    using Base = ObjectPropertyFrame<Derived>;

public:
    static constexpr FieldSpec RequestData = tail("data", 4);
    static constexpr FieldSpec ReturnCode = u8("return_code", 4);
    static constexpr FieldSpec ResponseData = tail("data", 5);
    static constexpr FieldSpec RequestFields[] = {Base::ObjectIndex, Base::PropertyId, RequestData};
    static constexpr FieldSpec ResponseFields[] = {Base::ObjectIndex, Base::PropertyId, ReturnCode, ResponseData};
    static constexpr FieldSpec NegativeFields[] = {Base::ObjectIndex, Base::PropertyId};

    using Base::Base;
};

} // namespace tarvo::frame::knx
