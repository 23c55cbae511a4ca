#pragma once

#include "frame/stack_rpc/KnxFrame.h"

namespace tarvo::frame::stack_rpc {

/// The generic stack-RPC packet: the header and a body of any length (octet 12 to the end),
/// whatever the service. Its body is never handed to the class of its service, but a service-4
/// body shows the key material of its telegram zeroed, as KnxFrame shows it.
class ZdRpcPacket final : public StackRpcFrame<ZdRpcPacket, 0, 0>
{
public:
    static constexpr FieldDescriptor Body = tail("body", HeaderSize);
    static constexpr auto Fields = withHeader({Body});

    /// A KNX frame's telegram inside the body; nothing for another service.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        if (size < HeaderSize || ((octets[Service.octet] << 8) | octets[Service.octet + 1]) != KnxFrame::ServiceCode)
            return {};
        return KnxFrame::keyMaterial(octets, size);
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(describe("ZdRpcPacket", Fields), &keyMaterial);

    using StackRpcFrame::StackRpcFrame;

    /// Writes the body from octet 12 on: grows the frame, never shrinks it.
    void setBody(const Buffer& body) { writeBytes<Body>(body); }
    /// A view of octets 12 to the end, whatever the body length says.
    Buffer getBody() const { return readBytes<Body>(); }
};

} // namespace tarvo::frame::stack_rpc
