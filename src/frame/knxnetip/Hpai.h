#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// Host protocol address information: an IPv4 endpoint. The host protocol code is kept as it
/// comes (1 for IPv4 over UDP, 2 for IPv4 over TCP); the address is a big-endian number whose
/// bits 31..24 are the first number of its dotted text.
class Hpai final : public KnxNetIpStructure<Hpai>
{
public:
    static constexpr FieldDescriptor HostProtocolCode = u8("host_protocol_code", 1);
    static constexpr FieldDescriptor IpAddress = bits("ip_address", 2, 7, 32);
    static constexpr FieldDescriptor PortNumber = u16("port_number", 6);
    static constexpr FieldDescriptor Fields[] = {StructureLength, HostProtocolCode, IpAddress, PortNumber};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 8}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("Hpai", Protocol, ApciForm::None, 0, 8, Fields, Defaults);

    using KnxNetIpStructure::KnxNetIpStructure;

    std::uint8_t getHostProtocolCode() const { return readField<HostProtocolCode>(); }
    void setHostProtocolCode(std::uint8_t code) { writeField<HostProtocolCode>(code); }
    std::uint32_t getIpAddress() const { return readField<IpAddress>(); }
    void setIpAddress(std::uint32_t address) { writeField<IpAddress>(address); }
    std::uint16_t getPortNumber() const { return readField<PortNumber>(); }
    void setPortNumber(std::uint16_t port) { writeField<PortNumber>(port); }
};

} // namespace tarvo::frame::knxnetip
