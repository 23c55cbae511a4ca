#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Control field 2 of a cEMI link-layer data frame: destination address type (1 a group
/// address), hop count and extended frame format. The default, 0x60, sets the hop count only.
class ControlField2 final : public FrameView<ControlField2>
{
public:
    static constexpr FieldDescriptor DestinationAddressType = bits("destination_address_type", 0, 7, 1);
    static constexpr FieldDescriptor HopCount = bits("hop_count", 0, 6, 3);
    static constexpr FieldDescriptor ExtendedFrameFormat = bits("extended_frame_format", 0, 3, 4);
    static constexpr FieldDescriptor Fields[] = {DestinationAddressType, HopCount, ExtendedFrameFormat};
    static constexpr FieldDefault Defaults[] = {{HopCount, 6}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ControlField2", "knx", ApciForm::None, 0, 1, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getDestinationAddressType() const { return readField<DestinationAddressType>(); }
    void setDestinationAddressType(std::uint8_t type) { writeField<DestinationAddressType>(type); }
    std::uint8_t getHopCount() const { return readField<HopCount>(); }
    void setHopCount(std::uint8_t count) { writeField<HopCount>(count); }
    std::uint8_t getExtendedFrameFormat() const { return readField<ExtendedFrameFormat>(); }
    void setExtendedFrameFormat(std::uint8_t format) { writeField<ExtendedFrameFormat>(format); }
};

} // namespace tarvo::frame::knx
