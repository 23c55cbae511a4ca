#pragma once

#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Response to an extended memory write.
class MemoryExtWriteResponse final : public MemoryExtFrame<MemoryExtWriteResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtWriteResponse", "knx", ApciForm::Long10, 0x1FC, MinSize, ResponseFields, ResponseDefaults);

    using MemoryExtFrame::MemoryExtFrame;

    std::uint8_t getReturnCode() const { return returnCode(); }
    void setReturnCode(std::uint8_t value) { returnCode(value); }
};

} // namespace tarvo::frame::knx
