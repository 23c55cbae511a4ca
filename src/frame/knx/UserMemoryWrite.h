/*
 * Uses the same field list and defaults as the response, so only the name and APCI 0x2C2 set it
 * apart.
 */
#pragma once

#include "frame/knx/UserMemoryFrame.h"

namespace tarvo::frame::knx {

/// A_UserMemory_Write.
class UserMemoryWrite final : public UserMemoryFrame<UserMemoryWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("UserMemoryWrite", "knx", ApciForm::Long10, 0x2C2, MinSize, ExtendedDataFields, CountDefaults);

    using UserMemoryFrame::UserMemoryFrame;
};

} // namespace tarvo::frame::knx
