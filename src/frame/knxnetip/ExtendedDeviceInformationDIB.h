#pragma once

#include "frame/knxnetip/DIB.h"

namespace tarvo::frame::knxnetip {

/// The extended device information DIB (description type 8): medium status, the maximal
/// local APDU length and device descriptor type 0. Its decoded form shows the DIB keys first.
class ExtendedDeviceInformationDIB final : public FrameView<ExtendedDeviceInformationDIB, DIB>
{
    using View = FrameView<ExtendedDeviceInformationDIB, DIB>;

public:
    static constexpr FieldDescriptor MediumStatus = u8("medium_status", 2);
    static constexpr FieldDescriptor MaximalLocalApduLength = u16("maximal_local_apdu_length", 4);
    static constexpr FieldDescriptor DeviceDescriptorType0 = u16("device_descriptor_type0", 6);
    static constexpr FieldDescriptor Fields[] = {StructureLength,        DescriptionTypeCode,   DescriptionData,
                                                 MediumStatus,           MaximalLocalApduLength, DeviceDescriptorType0};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 8}, {DescriptionTypeCode, 8}};
    /// The static form takes the device fields only, none of the DIB keys.
    static constexpr std::size_t StaticFormFrom = DIB::Descriptor.fieldCount;
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ExtendedDeviceInformationDIB", Protocol, ApciForm::None, 0, 8, Fields, Defaults);

    using View::View;

    std::uint8_t getMediumStatus() const { return readField<MediumStatus>(); }
    void setMediumStatus(std::uint8_t status) { writeField<MediumStatus>(status); }
    std::uint16_t getMaximalLocalAPDULength() const { return readField<MaximalLocalApduLength>(); }
    void setMaximalLocalAPDULength(std::uint16_t length) { writeField<MaximalLocalApduLength>(length); }
    std::uint16_t getDeviceDescriptorType0() const { return readField<DeviceDescriptorType0>(); }
    void setDeviceDescriptorType0(std::uint16_t descriptor) { writeField<DeviceDescriptorType0>(descriptor); }
};

} // namespace tarvo::frame::knxnetip
