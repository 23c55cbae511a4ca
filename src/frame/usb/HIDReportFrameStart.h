/*
 * Lays the eight-octet transfer header over octets 3 to 10 of a first report and leaves the 53
 * octets from 11 on for the body, which fills the report's 64. The accessors go through the field
 * constants, and those of the base class reach the body through the ReportBody named here. No
 * setter touches another field, so the lengths are the caller's to keep in step with the body.
 */
#pragma once

#include "frame/usb/HIDReportFrameBase.h"

namespace tarvo::frame::usb {

/// The first report of a transfer (sequence number 1): the transfer protocol header,
/// then the first body octets.
class HIDReportFrameStart final : public HIDReportFrameBase<HIDReportFrameStart>
{
public:
    static constexpr FieldDescriptor ProtocolVersion = u8("protocol_version", 3);
    static constexpr FieldDescriptor HeaderLength = u8("header_length", 4);
    // The dump in HIDReportDecoder.cpp reads octets 5 to 8 by number, so a field moved here must
    // be moved there too.
    static constexpr FieldDescriptor BodyLength = u16("body_length", 5);
    static constexpr FieldDescriptor ProtocolId = u8("protocol_id", 7);
    static constexpr FieldDescriptor EmiId = u8("emiid", 8);
    static constexpr FieldDescriptor ManufacturerCode = u16("manufacturer_code", 9);
    static constexpr FieldDescriptor ReportBody = block("report_body", 11, HIDReport::StartBody);
    static constexpr FieldDescriptor Fields[] = {ReportId,        SequenceNumber, PacketType, DataLength,
                                           ProtocolVersion, HeaderLength,   BodyLength, ProtocolId,
                                           EmiId,           ManufacturerCode, ReportBody};
    // Defaults holds the report id alone, so the caller sets the header length and the other
    // header values.
    static constexpr FrameDescriptor Descriptor = frameDescriptor("HIDReportFrameStart", "usb", ApciForm::None, 0, HIDReport::Size,
                                                Fields, Defaults);

    using HIDReportFrameBase::HIDReportFrameBase;

    void setProtocolVersion(std::uint8_t version) { writeField<ProtocolVersion>(version); }
    std::uint8_t getProtocolVersion() const { return readField<ProtocolVersion>(); }
    void setHeaderLength(std::uint8_t length) { writeField<HeaderLength>(length); }
    std::uint8_t getHeaderLength() const { return readField<HeaderLength>(); }
    // Leaves out the header, which the data length includes: a 53-octet body that fits one report
    // has body length 53 and data length 61.
    void setBodyLength(std::uint16_t length) { writeField<BodyLength>(length); }
    std::uint16_t getBodyLength() const { return readField<BodyLength>(); }
    void setProtocolID(std::uint8_t id) { writeField<ProtocolId>(id); }
    std::uint8_t getProtocolID() const { return readField<ProtocolId>(); }
    /// The EMI id of a tunnel transfer, or the service id of a device-feature transfer.
    void setEMIID(std::uint8_t id) { writeField<EmiId>(id); }
    std::uint8_t getEMIID() const { return readField<EmiId>(); }
    void setManufacturerCode(std::uint16_t code) { writeField<ManufacturerCode>(code); }
    std::uint16_t getManufacturerCode() const { return readField<ManufacturerCode>(); }
};

} // namespace tarvo::frame::usb
