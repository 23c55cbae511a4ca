/*
 * Binds short APCI 9 to the memory layout with data.
 */
#pragma once

#include "frame/knx/MemoryFrame.h"

namespace tarvo::frame::knx {

/// A_Memory_Response.
class MemoryResponse final : public MemoryFrame<MemoryResponse>
{
public:
    // The preset count of 1 is fixed, not derived from the data.
    static constexpr FrameSpec Spec =
        frameSpec("MemoryResponse", "knx", ApciForm::Short4, 9, MinSize, DataFields, CountDefaults);

    using MemoryFrame::MemoryFrame;
};

} // namespace tarvo::frame::knx
