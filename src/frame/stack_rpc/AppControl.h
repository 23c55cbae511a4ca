#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// Service 6, application control: user data from octet 12 to the end, not interpreted. The body
/// length is the caller's to keep: setUserData does not change it.
class AppControl final : public StackRpcFrame<AppControl, 6, 0>
{
public:
    static constexpr FieldDescriptor UserData = tail("user_data", HeaderSize);
    static constexpr auto Fields = withHeader({UserData});
    static constexpr FrameDescriptor Descriptor = describe("AppControl", Fields);

    using StackRpcFrame::StackRpcFrame;

    /// Writes the user data from octet 12 on: grows the frame, never shrinks it.
    void setUserData(const Buffer& data) { writeBytes<UserData>(data); }
    /// A view of octets 12 to the end, whatever the body length says.
    Buffer getUserData() const { return readBytes<UserData>(); }
};

} // namespace tarvo::frame::stack_rpc
