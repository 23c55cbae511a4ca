#pragma once

#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Extended memory read: count and 24-bit address.
class MemoryExtRead final : public MemoryExtFrame<MemoryExtRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtRead", "knx", ApciForm::Long10, 0x1FD, MinSize, ReadFields, RequestDefaults);

    using MemoryExtFrame::MemoryExtFrame;

    std::uint8_t getNumber() const { return number(); }
    void setNumber(std::uint8_t value) { number(value); }
};

} // namespace tarvo::frame::knx
