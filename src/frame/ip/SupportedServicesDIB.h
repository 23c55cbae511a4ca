#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// The DIB of the supported service families (description type 2): its data are the 2-octet
/// ServiceFamily entries.
class SupportedServicesDIB final : public MeasuredStructure<SupportedServicesDIB, 2>
{
public:
    static constexpr FieldDescriptor DescriptionTypeCode = u8("description_type_code", 1);
    static constexpr FieldDescriptor Fields[] = {StructureLength, DescriptionTypeCode, Data};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 2}, {DescriptionTypeCode, 2}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SupportedServicesDIB", StructureProtocol, ApciForm::None, 0, 2, Fields, Defaults);

    using MeasuredStructure::MeasuredStructure;

    TARVO_IP_NUMBER_ACCESSORS(DescriptionTypeCode)
};

} // namespace tarvo::frame::ip
