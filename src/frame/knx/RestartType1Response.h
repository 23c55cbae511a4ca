#pragma once

#include "frame/knx/RestartFrame.h"

namespace tarvo::frame::knx {

/// The answer to a master reset: an error code and the process time, 16 bits big-endian.
class RestartType1Response final : public RestartFrame<RestartType1Response>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RestartType1Response", "knx", ApciForm::Short4, Apci, 5, Type1ResponseFields, Type1ResponseDefaults);

    using RestartFrame::RestartFrame;

    std::uint8_t getErrorCode() const { return readField<ErrorCode>(); }
    void setErrorCode(std::uint8_t code) { writeField<ErrorCode>(code); }
    std::uint16_t getProcessTime() const { return readField<ProcessTime>(); }
    void setProcessTime(std::uint16_t time) { writeField<ProcessTime>(time); }
};

} // namespace tarvo::frame::knx
