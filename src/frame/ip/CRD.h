#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// Connection response data of any connection type: the connection type code and the response
/// data up to the structure length. TunnelingCRD reads a tunnelling response's data.
class CRD final : public MeasuredStructure<CRD, 2>
{
public:
    static constexpr FieldDescriptor ConnectionTypeCode = u8("connection_type_code", 1);
    static constexpr FieldDescriptor Fields[] = {StructureLength, ConnectionTypeCode, Data};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("CRD", StructureProtocol, ApciForm::None, 0, 2, Fields, Defaults);

    using MeasuredStructure::MeasuredStructure;

    TARVO_IP_NUMBER_ACCESSORS(ConnectionTypeCode)
};

} // namespace tarvo::frame::ip
