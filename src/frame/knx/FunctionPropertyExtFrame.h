/*
 * Holds the field layouts that the extended function property frames share, so that each concrete
 * frame only picks a list, an APCI and a minimum size.
 */
#pragma once

#include "frame/knx/ExtObjectFrame.h"

namespace tarvo::frame::knx {

/// The extended function property command, state read and state response.
template <class Derived>
class FunctionPropertyExtFrame : public ExtObjectFrame<Derived>
{
    using Base = ExtObjectFrame<Derived>;

public:
    static constexpr FieldSpec InputData = tail("data", 7);
    // The return code takes the octet where request data would begin, which moves the result data
    // to octet 8.
    static constexpr FieldSpec ReturnCode = u8("return_code", 7);
    static constexpr FieldSpec ResultData = tail("data", 8);
    static constexpr FieldSpec RequestFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                                  InputData};
    static constexpr FieldSpec ResponseFields[] = {Base::InterfaceObjectType, Base::ObjectInstance, Base::PropertyId,
                                                   ReturnCode, ResultData};
    static constexpr FieldDefault Defaults[] = {{Base::ObjectInstance, 1}, {Base::PropertyId, 1}};

    using Base::Base;
};

} // namespace tarvo::frame::knx
