#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Response to an extended memory read: return code, address and the octets read.
class MemoryExtReadResponse final : public ReturnCodeAccess<MemoryExtFrame<MemoryExtReadResponse>>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtReadResponse", "knx", ApciForm::Long10, 0x1FE, MinSize, ResponseFields, ResponseDefaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
