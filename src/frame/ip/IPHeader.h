#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// The KNXnet/IP header: header size, protocol version, service type and the total length of
/// the frame, the 16-bit values big-endian.
class IPHeader final : public FrameView<IPHeader>
{
public:
    static constexpr FieldDescriptor HeaderSize = u8("header_size", 0);
    static constexpr FieldDescriptor Version = u8("version", 1);
    static constexpr FieldDescriptor ServiceType = u16("service_type", 2);
    static constexpr FieldDescriptor TotalLength = u16("total_length", 4);
    static constexpr FieldDescriptor Fields[] = {HeaderSize, Version, ServiceType, TotalLength};
    static constexpr FieldDefault Defaults[] = {{HeaderSize, 6}, {Version, 0x10}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("IPHeader", StructureProtocol, ApciForm::None, 0, 6, Fields, Defaults);

    using FrameView::FrameView;

    TARVO_IP_NUMBER_ACCESSORS(HeaderSize)
    TARVO_IP_NUMBER_ACCESSORS(Version)
    TARVO_IP_NUMBER_ACCESSORS(ServiceType)
    TARVO_IP_NUMBER_ACCESSORS(TotalLength)
};

} // namespace tarvo::frame::ip
