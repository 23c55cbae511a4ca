#pragma once

#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Response to an extended memory read: return code, address and the octets read.
class MemoryExtReadResponse final : public MemoryExtFrame<MemoryExtReadResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtReadResponse", "knx", ApciForm::Long10, 0x1FE, MinSize, ResponseFields, ResponseDefaults);

    using MemoryExtFrame::MemoryExtFrame;

    std::uint8_t getReturnCode() const { return returnCode(); }
    void setReturnCode(std::uint8_t value) { returnCode(value); }
};

} // namespace tarvo::frame::knx
