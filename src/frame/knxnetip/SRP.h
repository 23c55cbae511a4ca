#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// A search request parameter: structure length, type code and the type data up to the
/// structure length. The type code is the whole octet, the mandatory flag in bit 7 included.
class SRP : public KnxNetIpStructure<SRP>
{
public:
    static constexpr FieldDescriptor TypeCode = u8("type_code", 1);
    static constexpr FieldDescriptor TypeData = measured("type_data", 2);
    static constexpr FieldDescriptor Fields[] = {StructureLength, TypeCode, TypeData};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SRP", Protocol, ApciForm::None, 0, 2, Fields, Defaults);

    using KnxNetIpStructure::KnxNetIpStructure;

    std::uint8_t getTypeCode() const { return readField<TypeCode>(); }
    void setTypeCode(std::uint8_t code) { writeField<TypeCode>(code); }
    /// As DIB::getDescriptionData and DIB::setDescriptionData, over the type data.
    Buffer getTypeData() const { return readBytes<TypeData>(); }
    void setTypeData(const Buffer& data) { writeBytes<TypeData>(data); }
};

} // namespace tarvo::frame::knxnetip
