/*
 * Builds tunnelling-feature bodies and writes their value, whose place follows from the length
 * octet of the connection header.
 */
#include "frame/knxnetip/TunnelingFeatureBody.h"

namespace tarvo::frame::knxnetip {

namespace {

constexpr std::size_t FeatureHead = 2; // feature identifier, return code

} // namespace

TunnelingFeatureBody::TunnelingFeatureBody()
    : TunnelingFeatureBody(ConnectionHeader::Descriptor.minSize + FeatureHead)
{
}

TunnelingFeatureBody::TunnelingFeatureBody(std::size_t size)
    : StructuredBody(size)
{
    // An empty body has no octets to hold the header defaults.
    if (size > 0)
        FrameCodec::applyDefaults(*this, ConnectionHeader::Descriptor);
}

TunnelingFeatureBody::TunnelingFeatureBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : StructuredBody(data, length, mode)
{
}

TunnelingFeatureBody::TunnelingFeatureBody(const ConnectionHeader& header)
    : StructuredBody(header.getSize() + FeatureHead)
{
    setConnectionHeader(header);
}

void TunnelingFeatureBody::setFeatureValue(const std::vector<std::uint8_t>& value)
{
    // The offset comes from the header's length octet: with 4 there, the value starts at octet 4 +
    // 2 = 6.
    setVector(featureServiceIndex() + FeatureHead, value.size(), value);
}

} // namespace tarvo::frame::knxnetip
