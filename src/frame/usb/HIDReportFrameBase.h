#pragma once

#include "frame/FrameView.h"

#include <cstddef>
#include <cstdint>

namespace tarvo::frame::usb {

/// Sizes of a KNX USB HID report.
struct HIDReport
{
    static constexpr std::size_t Size = 64;
    static constexpr std::uint8_t ReportId = 1;
    /// Octets a report carries after its data-length octet.
    static constexpr std::size_t MaxData = 61;
    /// The transfer protocol header that opens the first report of a transfer.
    static constexpr std::size_t HeaderLength = 8;
    /// Body octets of the first report (after the header) and of every following one.
    static constexpr std::size_t StartBody = MaxData - HeaderLength;
    static constexpr std::size_t PartialBody = MaxData;
    static constexpr std::uint8_t MaxSequenceNumber = 5;
};

/// Packet types: bit 0 start, bit 1 end, bit 2 partial.
enum HIDPacketType : std::uint8_t
{
    PacketStartEnd = 3,
    PacketPartial = 4,
    PacketStartPartial = 5,
    PacketEndPartial = 6
};

/// Protocol ids of the transfer protocol header.
enum HIDProtocolId : std::uint8_t
{
    ProtocolKnxTunnel = 1,
    ProtocolDeviceFeature = 15
};

/// The fields every report shares: report id, packet info and data length. The class
/// names its own body field `ReportBody` (61 octets at 3, or 53 at 11 in a first report).
template <class Derived>
class HIDReportFrameBase : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor ReportId = u8("report_id", 0);
    static constexpr FieldDescriptor SequenceNumber = bits("sequence_number", 1, 7, 4);
    static constexpr FieldDescriptor PacketType = bits("packet_type", 1, 3, 4);
    static constexpr FieldDescriptor DataLength = u8("data_length", 2);
    static constexpr FieldDefault Defaults[] = {{ReportId, HIDReport::ReportId}};

    using FrameView<Derived>::FrameView;

    void setReportID(std::uint8_t id) { this->template writeField<ReportId>(id); }
    std::uint8_t getReportID() const { return this->template readField<ReportId>(); }
    /// Only the low 4 bits count.
    void setSequenceNumber(std::uint8_t number) { this->template writeField<SequenceNumber>(number); }
    std::uint8_t getSequenceNumber() const { return this->template readField<SequenceNumber>(); }
    /// Only the low 4 bits count.
    void setPacketType(std::uint8_t type) { this->template writeField<PacketType>(type); }
    std::uint8_t getPacketType() const { return this->template readField<PacketType>(); }
    void setDataLength(std::uint8_t length) { this->template writeField<DataLength>(length); }
    std::uint8_t getDataLength() const { return this->template readField<DataLength>(); }
    /// Copies exactly the body's width from the front of body; BufferTooSmallException when it holds fewer.
    void setReportBody(const Buffer& body) { this->template writeBytes<Derived::ReportBody>(body); }
    /// A view of the whole body, valid while the frame lives.
    Buffer getReportBody() const { return this->template readBytes<Derived::ReportBody>(); }
};

} // namespace tarvo::frame::usb
