/*
 * Binds APCI 0x2C0 to the user memory accessors; ExtendedReadFields leaves out the data field that
 * response and write list.
 */
#pragma once

#include "frame/knx/UserMemoryFrame.h"

namespace tarvo::frame::knx {

/// A_UserMemory_Read.
class UserMemoryRead final : public UserMemoryFrame<UserMemoryRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("UserMemoryRead", "knx", ApciForm::Long10, 0x2C0, MinSize, ExtendedReadFields, CountDefaults);

    using UserMemoryFrame::UserMemoryFrame;
};

} // namespace tarvo::frame::knx
