#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// Service 3, the clearing of the address filter: the header alone.
class ClearAddrFilter final : public StackRpcFrame<ClearAddrFilter, 3, 0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("ClearAddrFilter", HeaderFields);

    using StackRpcFrame::StackRpcFrame;
};

} // namespace tarvo::frame::stack_rpc
