#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The NPDU length octet of a cEMI frame; the frame that carries it says how it counts.
class NPDU final : public FrameView<NPDU>
{
public:
    static constexpr FieldDescriptor Length = u8("length", 0);
    static constexpr FieldDescriptor Fields[] = {Length};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("NPDU", "knx", ApciForm::None, 0, 1, Fields);

    using FrameView::FrameView;

    std::uint8_t getLength() const { return readField<Length>(); }
    void setLength(std::uint8_t length) { writeField<Length>(length); }
};

} // namespace tarvo::frame::knx
