#pragma once

#include "frame/knx/DomainAddressFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSerialNumber_Response over KNXnet/IP: the serial number, the multicast
/// address, the routing security version and the 16-octet backbone key. The key is shown by
/// no decoded or static form ("********", zero in "frame.data").
class DomainAddressSerialNumberResponseIp final
    : public MulticastAddressAccess<
          SerialNumberAccess<DomainAddressFrame<DomainAddressSerialNumberResponseIp, DomainMedium::Ip, 8>>>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DomainAddressSerialNumberResponseIp", "knx", ApciForm::Long10, 0x3ED, 29, IpResponseFields);

    using MulticastAddressAccess::MulticastAddressAccess;

    std::uint8_t getRoutingSecurityVersion() const { return readField<RoutingSecurityVersion>(); }
    void setRoutingSecurityVersion(std::uint8_t version) { writeField<RoutingSecurityVersion>(version); }
    /// A view of octets 13 to 28.
    Buffer getBackboneKey() const { return readBytes<BackboneKey>(); }
    /// The first 16 octets of key; BufferTooSmallException (0x7002) when it holds fewer.
    void setBackboneKey(const Buffer& key) { writeBytes<BackboneKey>(key); }
};

} // namespace tarvo::frame::knx
