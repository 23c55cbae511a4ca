/*
 * Binds APCI 0x1FC to the extended memory response layout.
 */
#pragma once

#include "frame/knx/FieldAccess.h"
#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Response to an extended memory write.
class MemoryExtWriteResponse final : public ReturnCodeAccess<MemoryExtFrame<MemoryExtWriteResponse>>
{
public:
    // ResponseFields includes the data tail, which is empty when the frame has just the six octets
    // of MinSize.
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtWriteResponse", "knx", ApciForm::Long10, 0x1FC, MinSize, ResponseFields, ResponseDefaults);

    using ReturnCodeAccess::ReturnCodeAccess;
};

} // namespace tarvo::frame::knx
