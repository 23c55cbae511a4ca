/*
 * Describes a one-octet frame through a constexpr field table, a default value and typed accessors
 * for that single octet.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::ft12 {

/// The FT1.2 acknowledgement: one octet, 0xE5 by default.
class AckFrame final : public FrameView<AckFrame>
{
public:
    static constexpr std::uint8_t AckCode = 0xE5;

    static constexpr FieldDescriptor Ack = u8("ack", 0);
    static constexpr FieldDescriptor Fields[] = {Ack};
    static constexpr FieldDefault Defaults[] = {{Ack, AckCode}};
    // The 1 is the size: the shape table in FrameShape.cpp reads it back as minSize and accepts
    // exactly that many octets.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("AckFrame", "ft12", ApciForm::None, 0, 1, Fields, Defaults);

    using FrameView::FrameView;

    void setAck(std::uint8_t ack) { writeField<Ack>(ack); }
    std::uint8_t getAck() const { return readField<Ack>(); }
};

} // namespace tarvo::frame::ft12
