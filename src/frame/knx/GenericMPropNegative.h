#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// A negative property confirmation: the header, then the error code in octet 7. It does not
/// enforce the number of elements 0 that marks a negative answer (its default is 1).
class GenericMPropNegative final : public MPropView<GenericMPropNegative, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("GenericMPropNegative", "knx", ApciForm::None, 0, NegativeSize, NegativeFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;

    std::uint8_t getError() const { return readField<Error>(); }
    void setError(std::uint8_t error) { writeField<Error>(error); }
};

} // namespace tarvo::frame::knx
