#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// An IPv4 endpoint (host protocol 1 over UDP, 2 over TCP): the address as a big-endian number
/// whose bits 31..24 are the first number of its dotted text, and the port.
class HPAI_IPV4 final : public LengthLedStructure<HPAI_IPV4>
{
public:
    static constexpr FieldDescriptor HostProtocolCode = u8("host_protocol_code", 1);
    static constexpr FieldDescriptor Address = bits("address", 2, 7, 32);
    static constexpr FieldDescriptor Port = u16("port", 6);
    static constexpr FieldDescriptor Fields[] = {StructureLength, HostProtocolCode, Address, Port};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 8}, {HostProtocolCode, 1}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("HPAI_IPV4", StructureProtocol, ApciForm::None, 0, 8, Fields, Defaults);

    using LengthLedStructure::LengthLedStructure;

    TARVO_IP_NUMBER_ACCESSORS(HostProtocolCode)
    TARVO_IP_NUMBER_ACCESSORS(Address)
    TARVO_IP_NUMBER_ACCESSORS(Port)
};

} // namespace tarvo::frame::ip
