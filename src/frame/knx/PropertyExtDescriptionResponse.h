#pragma once

#include "frame/knx/PropertyExtDescriptionFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtDescription_Response. Bit 6 of octet 13 belongs to no field.
class PropertyExtDescriptionResponse final : public PropertyExtDescriptionFrame<PropertyExtDescriptionResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtDescriptionResponse", "knx", ApciForm::Long10, 0x1D3, 17, ResponseFields, Defaults);

    using PropertyExtDescriptionFrame::PropertyExtDescriptionFrame;

    std::uint16_t getMainDPT() const { return readField<MainDpt>(); }
    void setMainDPT(std::uint16_t number) { writeField<MainDpt>(number); }
    std::uint16_t getSubDPT() const { return readField<SubDpt>(); }
    void setSubDPT(std::uint16_t number) { writeField<SubDpt>(number); }
    std::uint8_t getWriteEnabled() const { return readField<WriteEnabled>(); }
    void setWriteEnabled(std::uint8_t flag) { writeField<WriteEnabled>(flag); }
    std::uint8_t getPDT() const { return readField<Pdt>(); }
    void setPDT(std::uint8_t type) { writeField<Pdt>(type); }
    std::uint16_t getMaxNrOfElem() const { return readField<MaxNrOfElem>(); }
    void setMaxNrOfElem(std::uint16_t count) { writeField<MaxNrOfElem>(count); }
    std::uint8_t getReadLevelAccess() const { return readField<ReadLevelAccess>(); }
    void setReadLevelAccess(std::uint8_t level) { writeField<ReadLevelAccess>(level); }
    std::uint8_t getWriteLevelAccess() const { return readField<WriteLevelAccess>(); }
    void setWriteLevelAccess(std::uint8_t level) { writeField<WriteLevelAccess>(level); }
};

} // namespace tarvo::frame::knx
