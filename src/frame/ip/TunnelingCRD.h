#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// The CRD of a tunnelling connection (connection type 4): the individual address the server
/// gives the tunnel.
class TunnelingCRD final : public LengthLedStructure<TunnelingCRD>
{
public:
    static constexpr FieldDescriptor ConnectionTypeCode = u8("connection_type_code", 1);
    static constexpr FieldDescriptor KNXIndividualAddress = u16("knx_individual_address", 2);
    static constexpr FieldDescriptor Fields[] = {StructureLength, ConnectionTypeCode, KNXIndividualAddress};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 4}, {ConnectionTypeCode, 4}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("TunnelingCRD", StructureProtocol, ApciForm::None, 0, 4, Fields, Defaults);

    using LengthLedStructure::LengthLedStructure;

    TARVO_IP_NUMBER_ACCESSORS(ConnectionTypeCode)
    TARVO_IP_NUMBER_ACCESSORS(KNXIndividualAddress)
};

} // namespace tarvo::frame::ip
