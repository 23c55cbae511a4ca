#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// A description information block of any type: the description type code and the description
/// up to the structure length.
class DIB final : public MeasuredStructure<DIB, 2>
{
public:
    static constexpr FieldDescriptor DescriptionTypeCode = u8("description_type_code", 1);
    static constexpr FieldDescriptor Fields[] = {StructureLength, DescriptionTypeCode, Data};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DIB", StructureProtocol, ApciForm::None, 0, 2, Fields, Defaults);

    using MeasuredStructure::MeasuredStructure;

    TARVO_IP_NUMBER_ACCESSORS(DescriptionTypeCode)
};

} // namespace tarvo::frame::ip
