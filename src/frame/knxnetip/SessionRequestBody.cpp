/*
 * Builds session request bodies from a size, from the caller's octets, or from an endpoint and a
 * public value.
 */
#include "frame/knxnetip/SessionRequestBody.h"

namespace tarvo::frame::knxnetip {

SessionRequestBody::SessionRequestBody()
    : StructuredBody(Hpai::Descriptor.minSize)
{
    FrameCodec::applyDefaults(*this, Hpai::Descriptor);
    // Written after the defaults so that they cannot replace the TCP code.
    FrameCodec::writeNumber(*this, Hpai::HostProtocolCode, TcpHostProtocol);
}

SessionRequestBody::SessionRequestBody(std::size_t size)
    : StructuredBody(size)
{
}

SessionRequestBody::SessionRequestBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : StructuredBody(data, length, mode)
{
}

SessionRequestBody::SessionRequestBody(const Hpai& controlEndpoint, const Buffer& publicValue)
    : StructuredBody(controlEndpoint.getSize() + publicValue.getSize())
{
    // Goes first: its length octet places the public value, at octet 8 for an 8-octet endpoint.
    setControlEndpoint(controlEndpoint);
    setPublicValue(publicValue);
}

} // namespace tarvo::frame::knxnetip
