/*
 * Describes the fixed KNXnet/IP header as a table of fields with defaults, and gives typed access
 * to each field over the octets it views. The setters write one field apiece and adjust nothing
 * else, so whoever changes the body must also keep the total length in step, as
 * KnxNetIpFrame::setBody does.
 */
#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// The 6-octet KNXnet/IP header: header length, protocol version, service type id and the
/// total length of header and body. It has no validity rule of its own (see checkDatagram).
class KnxNetIpHeader final : public FrameView<KnxNetIpHeader>
{
public:
    static constexpr std::uint8_t DefaultHeaderLength = 6;
    static constexpr std::uint8_t DefaultProtocolVersion = 0x10;
    static constexpr FieldDescriptor HeaderLength = u8("header_length", 0);
    static constexpr FieldDescriptor ProtocolVersion = u8("protocol_version", 1);
    static constexpr FieldDescriptor ServiceTypeId = u16("service_type_id", 2);
    static constexpr FieldDescriptor TotalLength = u16("total_length", 4);
    static constexpr FieldDescriptor Fields[] = {HeaderLength, ProtocolVersion, ServiceTypeId, TotalLength};
    // The service type has no default, so applying these to an existing header keeps its type.
    static constexpr FieldDefault Defaults[] = {
        {HeaderLength, DefaultHeaderLength}, {ProtocolVersion, DefaultProtocolVersion}, {TotalLength, DefaultHeaderLength}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("KnxNetIpHeader", Protocol, ApciForm::None, 0, DefaultHeaderLength, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getHeaderLength() const { return readField<HeaderLength>(); }
    // KnxNetIpFrame locates the body by this octet, so changing it moves where the body begins.
    void setHeaderLength(std::uint8_t length) { writeField<HeaderLength>(length); }
    std::uint8_t getProtocolVersion() const { return readField<ProtocolVersion>(); }
    void setProtocolVersion(std::uint8_t version) { writeField<ProtocolVersion>(version); }
    std::uint16_t getServiceTypeId() const { return readField<ServiceTypeId>(); }
    void setServiceTypeId(std::uint16_t id) { writeField<ServiceTypeId>(id); }
    std::uint16_t getTotalLength() const { return readField<TotalLength>(); }
    // Counts header and body together: a 10-octet body behind a 6-octet header is 16.
    void setTotalLength(std::uint16_t length) { writeField<TotalLength>(length); }
};

} // namespace tarvo::frame::knxnetip
