#pragma once

#include "frame/knx/PropertyDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyDescription_Response. Bit 6 of octet 5 and the high nibble of octet 6 belong to no field.
class PropertyDescriptionResponse final : public PropertyDescriptionFrame<PropertyDescriptionResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyDescriptionResponse", "knx", ApciForm::Long10, 0x3D9, 9, ResponseFields);

    using PropertyDescriptionFrame::PropertyDescriptionFrame;

    std::uint8_t getWriteEnabled() const { return readField<WriteEnabled>(); }
    void setWriteEnabled(std::uint8_t flag) { writeField<WriteEnabled>(flag); }
    std::uint8_t getType() const { return readField<Type>(); }
    void setType(std::uint8_t type) { writeField<Type>(type); }
    std::uint16_t getMaxNrOfElem() const { return readField<MaxNrOfElem>(); }
    void setMaxNrOfElem(std::uint16_t count) { writeField<MaxNrOfElem>(count); }
    std::uint8_t getReadLevelAccess() const { return readField<ReadLevelAccess>(); }
    void setReadLevelAccess(std::uint8_t level) { writeField<ReadLevelAccess>(level); }
    std::uint8_t getWriteLevelAccess() const { return readField<WriteLevelAccess>(); }
    void setWriteLevelAccess(std::uint8_t level) { writeField<WriteLevelAccess>(level); }
};

} // namespace tarvo::frame::knx
