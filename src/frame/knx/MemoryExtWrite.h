#pragma once

#include "frame/knx/MemoryExtFrame.h"

namespace tarvo::frame::knx {

/// Extended memory write: count, 24-bit address, data.
class MemoryExtWrite final : public MemoryExtFrame<MemoryExtWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("MemoryExtWrite", "knx", ApciForm::Long10, 0x1FB, MinSize, WriteFields, RequestDefaults);

    using MemoryExtFrame::MemoryExtFrame;

    std::uint8_t getNumber() const { return number(); }
    void setNumber(std::uint8_t value) { number(value); }
};

} // namespace tarvo::frame::knx
