#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// The connection header of tunnelling and device-configuration frames: channel, sequence
/// counter, an octet specific to the service type, and data up to the structure length.
class ConnectionHeader final : public MeasuredStructure<ConnectionHeader, 4>
{
public:
    static constexpr FieldDescriptor CommunicationChannelID = u8("communication_channel_id", 1);
    static constexpr FieldDescriptor SequenceCounter = u8("sequence_counter", 2);
    static constexpr FieldDescriptor ServiceTypeSpecific = u8("service_type_specific", 3);
    static constexpr FieldDescriptor Fields[] = {StructureLength, CommunicationChannelID, SequenceCounter,
                                                 ServiceTypeSpecific, Data};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 4}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ConnectionHeader", StructureProtocol, ApciForm::None, 0, 4, Fields, Defaults);

    using MeasuredStructure::MeasuredStructure;

    TARVO_IP_NUMBER_ACCESSORS(CommunicationChannelID)
    TARVO_IP_NUMBER_ACCESSORS(SequenceCounter)
    TARVO_IP_NUMBER_ACCESSORS(ServiceTypeSpecific)
};

} // namespace tarvo::frame::ip
