/*
 * Binds short APCI 8 to the memory layout without data.
 */
#pragma once

#include "frame/knx/MemoryFrame.h"

namespace tarvo::frame::knx {

/// A_Memory_Read.
class MemoryRead final : public MemoryFrame<MemoryRead>
{
public:
    // MinSize is 4, the octet where MemoryLayout places data.
    static constexpr FrameSpec Spec =
        frameSpec("MemoryRead", "knx", ApciForm::Short4, 8, MinSize, ReadFields, CountDefaults);

    using MemoryFrame::MemoryFrame;
};

} // namespace tarvo::frame::knx
