#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Extended memory write: count, 24-bit address, data.
class MemoryExtWrite final : public NumberAccess<MemoryExtFrame<MemoryExtWrite>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtWrite", "knx", ApciForm::Long10, 0x1FB, MinSize, WriteFields, RequestDefaults);

    using NumberAccess::NumberAccess;
};

} // namespace tarvo::frame::knx
