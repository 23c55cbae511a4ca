#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// Service 5, the request of the bus connection state: the header alone.
class BusConnStateRequest final : public StackRpcFrame<BusConnStateRequest, 5, 0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("BusConnStateRequest", HeaderFields);

    using StackRpcFrame::StackRpcFrame;
};

} // namespace tarvo::frame::stack_rpc
