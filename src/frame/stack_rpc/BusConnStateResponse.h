#pragma once

#include "frame/stack_rpc/StackRpcFrame.h"

namespace tarvo::frame::stack_rpc {

/// Service 5, the bus connection state: one octet behind the header (body length 1), its values
/// without a meaning here.
class BusConnStateResponse final : public StackRpcFrame<BusConnStateResponse, 5, 1>
{
public:
    static constexpr FieldDescriptor ConnectionState = u8("connection_state", HeaderSize);
    static constexpr auto Fields = withHeader({ConnectionState});
    static constexpr FrameDescriptor Descriptor = describe("BusConnStateResponse", Fields);

    using StackRpcFrame::StackRpcFrame;

    void setConnectionState(std::uint8_t state) { writeField<ConnectionState>(state); }
    std::uint8_t getConnectionState() const { return readField<ConnectionState>(); }
};

} // namespace tarvo::frame::stack_rpc
