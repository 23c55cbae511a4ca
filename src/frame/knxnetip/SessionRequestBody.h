#pragma once

#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/StructuredBody.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of a session request (0x0951): the client's control endpoint HPAI, then its
/// 32-octet public value at the HPAI's structure length (L0), read afresh. The body checks no
/// minimum size and has the buffer's property form ("frame.data", "frame.size").
class SessionRequestBody final : public StructuredBody
{
public:
    static constexpr std::size_t PublicValueSize = 32;
    /// The host protocol code of the default control endpoint: IPv4 over TCP, the carrier of
    /// secure sessions.
    static constexpr std::uint8_t TcpHostProtocol = 2;

    /// 08 02 00 00 00 00 00 00: a TCP control endpoint and no public value.
    SessionRequestBody();
    /// size zero octets.
    explicit SessionRequestBody(std::size_t size);
    /// The caller's octets copied or viewed, any length.
    SessionRequestBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// Owning, the endpoint followed by the public value.
    SessionRequestBody(const Hpai& controlEndpoint, const Buffer& publicValue);
    using StructuredBody::StructuredBody;

    std::size_t controlEndpointIndex() const { return 0; }
    /// The length octet of the structure that starts at structure.
    static std::uint8_t structureLength(const std::uint8_t* structure) { return *structure; }
    std::size_t publicValueIndex() const { return StructureWalk::lengthAt(*this, controlEndpointIndex()); }

    /// An owning copy of the L0 octets at offset 0 (BufferTooSmallException below 8 octets).
    Hpai getControlEndpoint() const { return copyAt<Hpai>(controlEndpointIndex()); }
    void setControlEndpoint(const Hpai& endpoint) { setStructure(controlEndpointIndex(), endpoint); }

    /// A view of the 32 octets at L0 (OutOfBoundsException when the body ends earlier).
    Buffer getPublicValue() const { return getBuffer(publicValueIndex(), PublicValueSize); }
    /// Copies every octet of value to L0, growing the body.
    void setPublicValue(const Buffer& value) { setStructure(publicValueIndex(), value); }
    void setPublicValue(const std::vector<std::uint8_t>& value) { setPublicValue(Buffer(value)); }
};

} // namespace tarvo::frame::knxnetip
