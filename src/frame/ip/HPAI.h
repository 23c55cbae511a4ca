#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// Host protocol address information of any host protocol: the code and the address data up to
/// the structure length. HPAI_IPV4 reads the data of an IPv4 endpoint.
class HPAI final : public MeasuredStructure<HPAI, 2>
{
public:
    static constexpr FieldDescriptor HostProtocolCode = u8("host_protocol_code", 1);
    static constexpr FieldDescriptor Fields[] = {StructureLength, HostProtocolCode, Data};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("HPAI", StructureProtocol, ApciForm::None, 0, 2, Fields, Defaults);

    using MeasuredStructure::MeasuredStructure;

    TARVO_IP_NUMBER_ACCESSORS(HostProtocolCode)
};

} // namespace tarvo::frame::ip
