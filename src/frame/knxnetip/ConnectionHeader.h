#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// The connection header in front of tunnelling, device-configuration and tunnelling-feature
/// bodies: structure length, communication channel id, sequence counter and a reserved octet.
class ConnectionHeader final : public KnxNetIpStructure<ConnectionHeader>
{
public:
    static constexpr FieldDescriptor CommunicationChannelId = u8("communication_channel_id", 1);
    static constexpr FieldDescriptor SequenceCounter = u8("sequence_counter", 2);
    static constexpr FieldDescriptor Fields[] = {StructureLength, CommunicationChannelId, SequenceCounter};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 4}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ConnectionHeader", Protocol, ApciForm::None, 0, 4, Fields, Defaults);

    using KnxNetIpStructure::KnxNetIpStructure;

    std::uint8_t getCommunicationChannelId() const { return readField<CommunicationChannelId>(); }
    void setCommunicationChannelId(std::uint8_t id) { writeField<CommunicationChannelId>(id); }
    std::uint8_t getSequenceCounter() const { return readField<SequenceCounter>(); }
    void setSequenceCounter(std::uint8_t counter) { writeField<SequenceCounter>(counter); }
};

} // namespace tarvo::frame::knxnetip
