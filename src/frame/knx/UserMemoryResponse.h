/*
 * Binds APCI 0x2C1 to the shared user memory accessors; its field list is the read's plus the data
 * from octet 5.
 */
#pragma once

#include "frame/knx/UserMemoryFrame.h"

namespace tarvo::frame::knx {

/// A_UserMemory_Response.
class UserMemoryResponse final : public UserMemoryFrame<UserMemoryResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("UserMemoryResponse", "knx", ApciForm::Long10, 0x2C1, MinSize, ExtendedDataFields, CountDefaults);

    using UserMemoryFrame::UserMemoryFrame;
};

} // namespace tarvo::frame::knx
