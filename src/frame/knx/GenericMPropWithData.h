#pragma once

#include "frame/knx/MPropFrame.h"

namespace tarvo::frame::knx {

/// Any property message with data behind its header, whatever its message code.
class GenericMPropWithData final : public MPropView<GenericMPropWithData, 0x00>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("GenericMPropWithData", "knx", ApciForm::None, 0, HeaderSize, DataFields, Defaults);

    using ElementRangeAccess::ElementRangeAccess;
};

} // namespace tarvo::frame::knx
