/*
 * Binds short APCI 10 to the memory layout with data.
 */
#pragma once

#include "frame/knx/MemoryFrame.h"

namespace tarvo::frame::knx {

/// A_Memory_Write.
class MemoryWrite final : public MemoryFrame<MemoryWrite>
{
public:
    // The count field has six bits, so it holds at most 63.
    static constexpr FrameSpec Spec =
        frameSpec("MemoryWrite", "knx", ApciForm::Short4, 10, MinSize, DataFields, CountDefaults);

    using MemoryFrame::MemoryFrame;
};

} // namespace tarvo::frame::knx
