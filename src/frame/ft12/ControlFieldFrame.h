#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::ft12 {

/// The FT1.2 frames that carry a control field at octet `Octet`: direction (bit 7), primary
/// message (bit 6), frame count bit (bit 5), frame count bit valid (bit 4) and the function code
/// (bits 3 to 0). Each setter stores the low bits of its argument in its own bits and leaves the
/// others as they are; no value has a meaning here.
template <class Derived, std::uint16_t Octet>
class ControlFieldFrame : public FrameView<Derived>
{
public:
    static constexpr const char* Protocol = "ft12";
    static constexpr std::uint8_t End = 0x16;

    static constexpr FieldDescriptor Dir = bits("dir", Octet, 7, 1);
    static constexpr FieldDescriptor Prm = bits("prm", Octet, 6, 1);
    static constexpr FieldDescriptor Fcb = bits("fcb", Octet, 5, 1);
    static constexpr FieldDescriptor Fcv = bits("fcv", Octet, 4, 1);
    static constexpr FieldDescriptor FunctionCode = bits("function_code", Octet, 3, 4);

    using FrameView<Derived>::FrameView;

    void setDIR(std::uint8_t bit) { this->template writeField<Dir>(bit); }
    std::uint8_t getDIR() const { return this->template readField<Dir>(); }
    void setPRM(std::uint8_t bit) { this->template writeField<Prm>(bit); }
    std::uint8_t getPRM() const { return this->template readField<Prm>(); }
    void setFCB(std::uint8_t bit) { this->template writeField<Fcb>(bit); }
    std::uint8_t getFCB() const { return this->template readField<Fcb>(); }
    void setFCV(std::uint8_t bit) { this->template writeField<Fcv>(bit); }
    std::uint8_t getFCV() const { return this->template readField<Fcv>(); }
    void setFunctionCode(std::uint8_t code) { this->template writeField<FunctionCode>(code); }
    std::uint8_t getFunctionCode() const { return this->template readField<FunctionCode>(); }
};

} // namespace tarvo::frame::ft12
