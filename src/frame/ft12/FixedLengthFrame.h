#pragma once

#include "frame/ft12/ControlFieldFrame.h"

namespace tarvo::frame::ft12 {

/// The FT1.2 frame of fixed length: start (0x10), control field, checksum and end (0x16).
/// The checksum is stored as given; nothing computes or checks it.
class FixedLengthFrame final : public ControlFieldFrame<FixedLengthFrame, 1>
{
public:
    static constexpr std::uint8_t StartCode = 0x10;
    static constexpr std::size_t Size = 4;

    static constexpr FieldDescriptor Start = u8("start", 0);
    static constexpr FieldDescriptor Checksum = u8("checksum", 2);
    static constexpr FieldDescriptor EndOctet = u8("end", 3);
    static constexpr FieldDescriptor Fields[] = {Start, Dir, Prm, Fcb, Fcv, FunctionCode, Checksum, EndOctet};
    static constexpr FieldDefault Defaults[] = {{Start, StartCode}, {EndOctet, End}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("FixedLengthFrame", Protocol, ApciForm::None, 0, Size, Fields, Defaults);

    using ControlFieldFrame::ControlFieldFrame;

    void setStart(std::uint8_t start) { writeField<Start>(start); }
    std::uint8_t getStart() const { return readField<Start>(); }
    void setChecksum(std::uint8_t checksum) { writeField<Checksum>(checksum); }
    std::uint8_t getChecksum() const { return readField<Checksum>(); }
    void setEnd(std::uint8_t end) { writeField<EndOctet>(end); }
    std::uint8_t getEnd() const { return readField<EndOctet>(); }
};

} // namespace tarvo::frame::ft12
