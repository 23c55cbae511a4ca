/*
 * Binds APCI 0x3D0 to the default count-and-address layout.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_MemoryBit_Write.
class MemoryBitWrite final : public NumberAddressFrame<MemoryBitWrite>
{
public:
    // CountDefaults is not passed, so the frame declares no preset count.
    static constexpr FrameSpec Spec = frameSpec("MemoryBitWrite", "knx", ApciForm::Long10, 0x3D0, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
