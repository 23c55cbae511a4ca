#pragma once

#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/StructuredBody.h"

#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of the tunnelling-feature services (get, response, set, info: 0x0422 to 0x0425):
/// the connection header, then feature identifier, return code and the feature value up to the
/// end. Every field behind the header sits at the header's structure length (L0), read afresh.
class TunnelingFeatureBody final : public StructuredBody
{
public:
    /// 04 00 00 00 00 00.
    TunnelingFeatureBody();
    /// size zero octets with the connection header's structure length 4 in octet 0.
    explicit TunnelingFeatureBody(std::size_t size);
    /// The caller's octets copied or viewed, any length.
    TunnelingFeatureBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// Owning, the header followed by two zero octets.
    explicit TunnelingFeatureBody(const ConnectionHeader& header);
    using StructuredBody::StructuredBody;

    std::size_t connectionHeaderIndex() const { return 0; }
    std::size_t featureServiceIndex() const { return StructureWalk::lengthAt(*this, 0); }

    /// A view of the connection header (BufferTooSmallException below 4 octets).
    ConnectionHeader getConnectionHeader() const { return viewAt<ConnectionHeader>(connectionHeaderIndex()); }
    void setConnectionHeader(const ConnectionHeader& header) { setStructure(connectionHeaderIndex(), header); }

    /// A view from L0 to the end.
    Buffer getFeatureServiceBuffer() const { return getBuffer(featureServiceIndex()); }
    /// Copies service to L0, growing the body; never shrinks it.
    void setFeatureServiceBuffer(const Buffer& service) { setStructure(featureServiceIndex(), service); }

    std::uint8_t getFeatureIdentifier() const { return get(featureServiceIndex()); }
    void setFeatureIdentifier(std::uint8_t feature) { set(featureServiceIndex(), feature); }
    std::uint8_t getReturnCode() const { return get(featureServiceIndex() + 1); }
    void setReturnCode(std::uint8_t code) { set(featureServiceIndex() + 1, code); }

    /// A copy of the octets from L0 + 2 to the end (empty when the body ends there).
    std::vector<std::uint8_t> getFeatureValue() const { return getVector(featureServiceIndex() + 2); }
    /// Copies value to L0 + 2, growing the body; an empty value writes nothing.
    void setFeatureValue(const std::vector<std::uint8_t>& value);
};

} // namespace tarvo::frame::knxnetip
