#pragma once

#include "frame/knx/RestartFrame.h"

namespace tarvo::frame::knx {

/// A_Restart of type 1, the master reset request: an erase code and a channel number.
/// getResponse works on any restart frame of 4 octets or more, so a received
/// frame can be viewed as this class to learn whether it is the answer.
class RestartType1 final : public RestartFrame<RestartType1>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RestartType1", "knx", ApciForm::Short4, Apci, 4, Type1Fields, Type1Defaults);

    using RestartFrame::RestartFrame;

    std::uint8_t getEraseCode() const { return readField<EraseCode>(); }
    void setEraseCode(std::uint8_t code) { writeField<EraseCode>(code); }
    std::uint8_t getChannelNumber() const { return readField<ChannelNumber>(); }
    void setChannelNumber(std::uint8_t channel) { writeField<ChannelNumber>(channel); }
};

} // namespace tarvo::frame::knx
