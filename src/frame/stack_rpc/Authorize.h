#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// Service 1, the authorisation: the header alone.
class Authorize final : public StackRpcFrame<Authorize, 1, 0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("Authorize", HeaderFields);

    using StackRpcFrame::StackRpcFrame;
};

} // namespace tarvo::frame::stack_rpc
