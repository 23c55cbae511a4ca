/*
 * Splits one octet into the flags and the priority that lead a link-layer data frame. A field
 * descriptor gives the octet, the highest bit and the width; the accessors pass it as a template
 * argument to the field access of FrameView, and the same descriptors make up the field list and
 * the defaults, so a changed bit position takes effect in all three.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

inline constexpr EnumEntry FrameTypes[] = {{"Extended Frame", "0"}, {"Standard Frame", "1"}};
// The 2 is the number of entries in FrameTypes and has to follow it when an entry is added.
inline constexpr EnumMeta FrameTypeMeta{FrameTypes, 2};

/// Control field 1 of a cEMI link-layer data frame. Bit 6 has no field: every setter and
/// setDefaults keep it. The defaults make 0xBC.
class ControlField1 final : public FrameView<ControlField1>
{
public:
    static constexpr FieldDescriptor FrameTypeFlag = withEnum(bits("frame_type_flag", 0, 7, 1), FrameTypeMeta);
    static constexpr FieldDescriptor RepeatFlag = bits("repeat_flag", 0, 5, 1);
    static constexpr FieldDescriptor SystemBroadcastFlag = bits("system_broadcast_flag", 0, 4, 1);
    // Bits 3 and 2: 0xBC holds binary 11 there, so the priority reads 3, which KNX calls low; 0 is
    // system priority.
    static constexpr FieldDescriptor Priority = bits("priority", 0, 3, 2);
    static constexpr FieldDescriptor AcknowledgeRequestFlag = bits("acknowledge_request_flag", 0, 1, 1);
    static constexpr FieldDescriptor ConfirmFlag = bits("confirm_flag", 0, 0, 1);
    static constexpr FieldDescriptor Fields[] = {FrameTypeFlag, RepeatFlag,  SystemBroadcastFlag,
                                                 Priority,      AcknowledgeRequestFlag, ConfirmFlag};
    // 0x80 + 0x20 + 0x10 + 0x0C (priority 3 moved up by two bits) gives 0xBC. The zero entries
    // matter when defaults are set on an octet already in use: they clear its bits 1 and 0.
    static constexpr FieldDefault Defaults[] = {{FrameTypeFlag, 1}, {RepeatFlag, 1},             {SystemBroadcastFlag, 1},
                                                {Priority, 3},      {AcknowledgeRequestFlag, 0}, {ConfirmFlag, 0}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ControlField1", "knx", ApciForm::None, 0, 1, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getFrameTypeFlag() const { return readField<FrameTypeFlag>(); }
    void setFrameTypeFlag(std::uint8_t flag) { writeField<FrameTypeFlag>(flag); }
    std::uint8_t getRepeatFlag() const { return readField<RepeatFlag>(); }
    void setRepeatFlag(std::uint8_t flag) { writeField<RepeatFlag>(flag); }
    /// 0 system broadcast, 1 broadcast.
    std::uint8_t getSystemBroadcastFlag() const { return readField<SystemBroadcastFlag>(); }
    void setSystemBroadcastFlag(std::uint8_t flag) { writeField<SystemBroadcastFlag>(flag); }
    std::uint8_t getPriority() const { return readField<Priority>(); }
    void setPriority(std::uint8_t priority) { writeField<Priority>(priority); }
    std::uint8_t getAcknowledgeRequestFlag() const { return readField<AcknowledgeRequestFlag>(); }
    void setAcknowledgeRequestFlag(std::uint8_t flag) { writeField<AcknowledgeRequestFlag>(flag); }
    std::uint8_t getConfirmFlag() const { return readField<ConfirmFlag>(); }
    void setConfirmFlag(std::uint8_t flag) { writeField<ConfirmFlag>(flag); }
};

} // namespace tarvo::frame::knx
