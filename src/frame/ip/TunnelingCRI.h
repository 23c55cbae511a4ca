#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// The CRI of a tunnelling connection (connection type 4): the KNX layer asked for (0x02 link
/// layer, 0x04 raw, 0x80 busmonitor) and a reserved octet. Its defaults leave the connection
/// type code 0.
class TunnelingCRI final : public LengthLedStructure<TunnelingCRI>
{
public:
    static constexpr FieldDescriptor ConnectionTypeCode = u8("connection_type_code", 1);
    static constexpr FieldDescriptor KNXLayer = u8("knx_layer", 2);
    static constexpr FieldDescriptor Reserved = u8("reserved", 3);
    static constexpr FieldDescriptor Fields[] = {StructureLength, ConnectionTypeCode, KNXLayer, Reserved};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 4}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("TunnelingCRI", StructureProtocol, ApciForm::None, 0, 4, Fields, Defaults);

    using LengthLedStructure::LengthLedStructure;

    TARVO_IP_NUMBER_ACCESSORS(ConnectionTypeCode)
    TARVO_IP_NUMBER_ACCESSORS(KNXLayer)
    TARVO_IP_NUMBER_ACCESSORS(Reserved)
};

} // namespace tarvo::frame::ip
