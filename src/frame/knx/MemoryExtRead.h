#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Extended memory read: count and 24-bit address.
class MemoryExtRead final : public NumberAccess<MemoryExtFrame<MemoryExtRead>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtRead", "knx", ApciForm::Long10, 0x1FD, MinSize, ReadFields, RequestDefaults);

    using NumberAccess::NumberAccess;
};

} // namespace tarvo::frame::knx
