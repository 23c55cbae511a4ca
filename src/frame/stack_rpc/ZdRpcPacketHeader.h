#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// The stack-RPC header alone; octets behind it stay in the frame and are not read.
class ZdRpcPacketHeader final : public StackRpcFrame<ZdRpcPacketHeader, 0, 0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("ZdRpcPacketHeader", HeaderFields);

    using StackRpcFrame::StackRpcFrame;
};

} // namespace tarvo::frame::stack_rpc
