#pragma once

#include "frame/ft12/ControlFieldFrame.h"
#include "utility/HexDump.h"

#include <algorithm>

namespace tarvo::frame::ft12 {

/// The FT1.2 frame of variable length: start1 (0x68), length1 (L), length2, start2 (0x68), control
/// field, L data octets, checksum and end (0x16): L + 7 octets, L counting the data alone. Data,
/// checksum and end lie where length1 puts them, read afresh at every access; length2 is stored
/// and never used. Checksum and length octets are the caller's to keep: writing the data changes
/// neither, and nothing computes or compares them.
///
/// The shortest frame accepted is 5 octets (up to the control field); the default frame is the 7
/// octets 68 00 00 68 00 00 16. A telegram carried in the data shows its key material zeroed in
/// the decoded and static forms ("data" and "frame.data").
class VariableLengthFrame final : public ControlFieldFrame<VariableLengthFrame, 4>
{
public:
    static constexpr std::uint8_t StartCode = 0x68;
    static constexpr std::uint16_t LengthOctet = 1;
    static constexpr std::uint16_t DataOffset = 5;
    static constexpr FrameSizes Sizes{5, 7};

    static constexpr FieldDescriptor Start1 = u8("start1", 0);
    static constexpr FieldDescriptor Length1 = u8("length1", LengthOctet);
    static constexpr FieldDescriptor Length2 = u8("length2", 2);
    static constexpr FieldDescriptor Start2 = u8("start2", 3);
    static constexpr FieldDescriptor Data = counted("data", DataOffset, LengthOctet, 2);
    static constexpr FieldDescriptor Checksum = behindLength(u8("checksum", 5), LengthOctet);
    static constexpr FieldDescriptor EndOctet = behindLength(u8("end", 6), LengthOctet);
    static constexpr FieldDescriptor Fields[] = {Start1, Length1, Length2,      Start2, Dir,      Prm,
                                                 Fcb,    Fcv,     FunctionCode, Data,   Checksum, EndOctet};
    static constexpr FieldDefault Defaults[] = {{Start1, StartCode}, {Start2, StartCode}, {EndOctet, End}};

    /// The key material of a telegram in the data, as far as the frame holds it.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        if (size <= DataOffset)
            return {};
        return utility::HexDump::keyMaterial(octets, DataOffset,
                                             DataOffset + std::min<std::size_t>(octets[LengthOctet], size - DataOffset));
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(
        frameDescriptor("VariableLengthFrame", Protocol, ApciForm::None, 0, Sizes, Fields, Defaults), &keyMaterial);

    using ControlFieldFrame::ControlFieldFrame;

    void setStart1(std::uint8_t start) { writeField<Start1>(start); }
    std::uint8_t getStart1() const { return readField<Start1>(); }
    void setLength1(std::uint8_t length) { writeField<Length1>(length); }
    std::uint8_t getLength1() const { return readField<Length1>(); }
    void setLength2(std::uint8_t length) { writeField<Length2>(length); }
    std::uint8_t getLength2() const { return readField<Length2>(); }
    void setStart2(std::uint8_t start) { writeField<Start2>(start); }
    std::uint8_t getStart2() const { return readField<Start2>(); }
    void setChecksum(const std::uint8_t& checksum) { writeField<Checksum>(checksum); }
    std::uint8_t getChecksum() const { return readField<Checksum>(); }
    void setEnd(const std::uint8_t& end) { writeField<EndOctet>(end); }
    std::uint8_t getEnd() const { return readField<EndOctet>(); }
};

} // namespace tarvo::frame::ft12
