#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Any APDU with a 4-bit APCI, for APCIs without a class of their own: the APCI, 6 bits of
/// short data beside it in octet 1, then data octets.
class APCIShort final : public FrameView<APCIShort>
{
public:
    static constexpr FieldDescriptor DataShort = bits("data_short", 1, 5, 6);
    static constexpr FieldDescriptor Data = tail("data", 2);
    static constexpr FieldDescriptor Fields[] = {DataShort, Data};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("APCIShort", "knx", ApciForm::Short4, 0, 2, Fields);

    using FrameView::FrameView;

    std::uint8_t getDataShort() const { return readField<DataShort>(); }
    void setDataShort(std::uint8_t data) { writeField<DataShort>(data); }
};

} // namespace tarvo::frame::knx
