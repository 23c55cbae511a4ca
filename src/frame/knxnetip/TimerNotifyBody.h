#pragma once

#include "frame/knxnetip/AuthenticatedBody.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of a timer notify (0x0955), 30 octets: timer value (48 bits), serial number,
/// message tag and the 16-octet message authentication code.
class TimerNotifyBody final : public AuthenticatedBody<TimerNotifyBody>
{
public:
    static constexpr FieldDescriptor TimerValue = u48("timer_value", 0);
    static constexpr FieldDescriptor SerialNumber = block("serial_number", 6, 6);
    static constexpr FieldDescriptor MessageTag = u16("message_tag", 12);
    static constexpr FieldDescriptor MessageAuthenticationCode = block("message_authentication_code", 14, 16);
    static constexpr FieldDescriptor Fields[] = {TimerValue, SerialNumber, MessageTag, MessageAuthenticationCode};
    static constexpr FieldDefault Defaults[] = {{MessageTag, 0}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("TimerNotifyBody", Protocol, ApciForm::None, 0, 30, Fields, Defaults);

    using AuthenticatedBody::AuthenticatedBody;

    /// Octets 0-5; the two high octets of a 64-bit value are dropped when it is written.
    std::uint64_t getTimerValue() const { return readField<TimerValue>(); }
    void setTimerValue(std::uint64_t value) { writeField<TimerValue>(value); }
    std::vector<std::uint8_t> getSerialNumber() const { return OctetString::read(*this, SerialNumber); }
    void setSerialNumber(const std::vector<std::uint8_t>& serial) { OctetString::write(*this, SerialNumber, serial); }
    std::uint16_t getMessageTag() const { return readField<MessageTag>(); }
    void setMessageTag(std::uint16_t tag) { writeField<MessageTag>(tag); }
};

} // namespace tarvo::frame::knxnetip
