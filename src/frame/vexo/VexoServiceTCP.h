#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexo {

/// A Vexo service frame behind the 10-octet header of the TCP form: header size, version,
/// service type, the frame size as the sender states it (never computed here), structure
/// length and a 24-bit reserved value; the service frame is the data from octet 10 on.
class VexoServiceTCP final : public FrameView<VexoServiceTCP>
{
public:
    static constexpr std::uint8_t HeaderSizeValue = 6;
    static constexpr std::uint8_t VersionValue = 0x20;
    static constexpr std::uint16_t ServiceTypeValue = 0xF080;
    static constexpr std::size_t FixedSize = 10;

    static constexpr FieldDescriptor HeaderSize = u8("header_size", 0);
    static constexpr FieldDescriptor Version = u8("version", 1);
    static constexpr FieldDescriptor ServiceType = u16("service_type", 2);
    static constexpr FieldDescriptor FrameSize = u16("frame_size", 4);
    static constexpr FieldDescriptor StructureLength = u8("structure_length", 6);
    static constexpr FieldDescriptor Reserved = bits("reserved", 7, 7, 24);
    static constexpr FieldDescriptor Data = tail("data", FixedSize);
    static constexpr FieldDescriptor Fields[] = {HeaderSize, Version, ServiceType, FrameSize, StructureLength,
                                                 Reserved, Data};
    static constexpr FieldDefault Defaults[] = {
        {HeaderSize, HeaderSizeValue}, {Version, VersionValue}, {ServiceType, ServiceTypeValue}, {StructureLength, 4}};

    /// The client keys of the service frame behind the header.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        return utility::HexDump::vexoKeyMaterial(octets, FixedSize, size);
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(
        frameDescriptor("VexoServiceTCP", "vexo", ApciForm::None, 0, FixedSize, Fields, Defaults), &keyMaterial);

    using FrameView::FrameView;

    void setHeaderSize(std::uint8_t size) { writeField<HeaderSize>(size); }
    std::uint8_t getHeaderSize() const { return readField<HeaderSize>(); }
    void setVersion(std::uint8_t version) { writeField<Version>(version); }
    std::uint8_t getVersion() const { return readField<Version>(); }
    void setServiceType(std::uint16_t type) { writeField<ServiceType>(type); }
    std::uint16_t getServiceType() const { return readField<ServiceType>(); }
    void setFrameSize(std::uint16_t size) { writeField<FrameSize>(size); }
    std::uint16_t getFrameSize() const { return readField<FrameSize>(); }
    void setStructureLength(std::uint8_t length) { writeField<StructureLength>(length); }
    std::uint8_t getStructureLength() const { return readField<StructureLength>(); }
    /// Octets 7-9 take the low 24 bits; the top octet is dropped.
    void setReserved(std::uint32_t value) { writeField<Reserved>(value); }
    std::uint32_t getReserved() const { return readField<Reserved>(); }
};

} // namespace tarvo::frame::vexo
