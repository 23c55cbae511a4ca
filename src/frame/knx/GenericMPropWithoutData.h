#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// Any property message without data (the header alone), whatever its message code.
class GenericMPropWithoutData final : public MPropView<GenericMPropWithoutData, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("GenericMPropWithoutData", "knx", ApciForm::None, 0, HeaderSize, HeaderFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
