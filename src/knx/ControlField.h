/*
 * Holds a control octet as separate fields and not as one byte. set() splits an octet into the
 * fields and get() assembles them again, so a change made through a single setter shows up in the
 * next get(). The constructor loads DefaultOctet through set().
 */
#pragma once

#include "knx/OctetFormatter.h"

namespace tarvo {
namespace knx {

/// Control field 1 of a link-layer telegram. Bit 7 frame type (1 standard, 0 extended),
/// bit 6 unused (written as 0), bit 5 repeat, bit 4 system broadcast (0 system broadcast,
/// 1 broadcast), bits 3-2 priority, bit 1 acknowledge request, bit 0 confirm. Default 0xBC.
class ControlField : public OctetFormatter
{
public:
    ControlField();
    ~ControlField() override;

    // Each field is cut out by its lowest bit and width. 0xBC is 1011 1100 in binary, so frame
    // type, repeat and system broadcast become 1, priority 3, and acknowledge request and confirm
    // 0.
    void set(std::uint8_t octet) override
    {
        frameType_ = field(octet, 7, 1);
        repeat_ = field(octet, 5, 1);
        systemBroadcast_ = field(octet, 4, 1);
        priority_ = field(octet, 2, 2);
        acknowledgeRequest_ = field(octet, 1, 1);
        confirm_ = field(octet, 0, 1);
    }
    // Bit 6 has no field, so it is lost on a round trip: after set(0xFC), get() returns 0xBC.
    std::uint8_t get() const override
    {
        return static_cast<std::uint8_t>(place(frameType_, 7, 1) | place(repeat_, 5, 1) |
                                         place(systemBroadcast_, 4, 1) | place(priority_, 2, 2) |
                                         place(acknowledgeRequest_, 1, 1) | place(confirm_, 0, 1));
    }

    void setFrameTypeFlag(std::uint8_t flag) { frameType_ = flag; }
    std::uint8_t getFrameTypeFlag() const { return frameType_; }
    void setRepeatFlag(std::uint8_t flag) { repeat_ = flag; }
    std::uint8_t getRepeatFlag() const { return repeat_; }
    void setSystemBroadcastFlag(std::uint8_t flag) { systemBroadcast_ = flag; }
    std::uint8_t getSystemBroadcastFlag() const { return systemBroadcast_; }
    void setPriority(std::uint8_t priority) { priority_ = priority; }
    std::uint8_t getPriority() const { return priority_; }
    void setAcknowledgeRequestFlag(std::uint8_t flag) { acknowledgeRequest_ = flag; }
    std::uint8_t getAcknowledgeRequestFlag() const { return acknowledgeRequest_; }
    void setConfirmFlag(std::uint8_t flag) { confirm_ = flag; }
    std::uint8_t getConfirmFlag() const { return confirm_; }

    // Compares with exactly 1, so a frame type flag of any other value counts as extended.
    bool isStandardFrame() const { return frameType_ == 1; }
    bool isExtendedFrame() const { return !isStandardFrame(); }
    // The flag is inverted: 0 means system broadcast, so the default octet, with bit 4 set, is a
    // plain broadcast.
    bool isSystemBroadcast() const { return systemBroadcast_ == 0; }
    bool isBroadcast() const { return !isSystemBroadcast(); }

    static constexpr std::uint8_t DefaultOctet = 0xBC;

private:
    std::uint8_t frameType_ = 0;
    std::uint8_t repeat_ = 0;
    std::uint8_t systemBroadcast_ = 0;
    std::uint8_t priority_ = 0;
    std::uint8_t acknowledgeRequest_ = 0;
    std::uint8_t confirm_ = 0;
};

} // namespace knx
} // namespace tarvo
