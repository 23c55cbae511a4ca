#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// A description information block: structure length, description type code and the
/// description data up to the structure length. The typed DIBs extend it.
class DIB : public KnxNetIpStructure<DIB>
{
public:
    static constexpr FieldDescriptor DescriptionTypeCode = u8("description_type_code", 1);
    static constexpr FieldDescriptor DescriptionData = measured("description_data", 2);
    static constexpr FieldDescriptor Fields[] = {StructureLength, DescriptionTypeCode, DescriptionData};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("DIB", Protocol, ApciForm::None, 0, 2, Fields, Defaults);

    using KnxNetIpStructure::KnxNetIpStructure;

    std::uint8_t getDescriptionTypeCode() const { return readField<DescriptionTypeCode>(); }
    void setDescriptionTypeCode(std::uint8_t code) { writeField<DescriptionTypeCode>(code); }
    /// A view of octets 2 up to the structure length; OutOfBoundsException when that length is
    /// below 2 or beyond the octets held.
    Buffer getDescriptionData() const { return readBytes<DescriptionData>(); }
    /// Copies (structure length - 2) octets of data, growing the DIB to the structure length;
    /// set the structure length first. BufferTooSmallException when data is shorter or the
    /// structure length is below 2.
    void setDescriptionData(const Buffer& data) { writeBytes<DescriptionData>(data); }
};

} // namespace tarvo::frame::knxnetip
