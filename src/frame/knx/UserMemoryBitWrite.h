#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_UserMemoryBit_Write: count and address without an address extension.
class UserMemoryBitWrite final : public NumberAddressFrame<UserMemoryBitWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("UserMemoryBitWrite", "knx", ApciForm::Long10, 0x2C4, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
