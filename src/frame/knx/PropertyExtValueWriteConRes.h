#pragma once

#include "frame/knx/PropertyExtValueFrame.h"

namespace tarvo::frame::knx {

/// A_PropertyExtValue_WriteConRes: the device's confirmation with its return code.
class PropertyExtValueWriteConRes final : public PropertyExtValueFrame<PropertyExtValueWriteConRes>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("PropertyExtValueWriteConRes", "knx", ApciForm::Long10, 0x1CF, 11, ResultFields, Defaults);

    using PropertyExtValueFrame::PropertyExtValueFrame;

    std::uint8_t getReturnCode() const { return readField<ReturnCode>(); }
    void setReturnCode(std::uint8_t code) { writeField<ReturnCode>(code); }
};

} // namespace tarvo::frame::knx
