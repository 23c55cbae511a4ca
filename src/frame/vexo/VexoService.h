#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexo {

/// A Vexo service frame (the form sent over UDP): main service (0xF0), sub service, start item,
/// number of items and the sub service's data. Every octet from 6 on is data; setData grows the
/// frame and never shrinks it. A frame carrying server items never shows the client key (server
/// item 54) in its decoded and static forms: its data octets read as zero there.
class VexoService final : public FrameView<VexoService>
{
public:
    static constexpr std::uint8_t MainServiceCode = 0xF0;
    static constexpr std::size_t FixedSize = 6;

    static constexpr FieldDescriptor MainService = u8("main_service", 0);
    static constexpr FieldDescriptor SubService = u8("sub_service", 1);
    static constexpr FieldDescriptor StartItem = u16("start_item", 2);
    static constexpr FieldDescriptor NumberOfItems = u16("number_of_items", 4);
    static constexpr FieldDescriptor Data = tail("data", FixedSize);
    static constexpr FieldDescriptor Fields[] = {MainService, SubService, StartItem, NumberOfItems, Data};
    static constexpr FieldDefault Defaults[] = {{MainService, MainServiceCode}, {SubService, 0x00}};

    /// The client keys of the frame's server items.
    static utility::HexDump::Ranges keyMaterial(const std::uint8_t* octets, std::size_t size)
    {
        return utility::HexDump::vexoKeyMaterial(octets, 0, size);
    }

    static constexpr FrameDescriptor Descriptor = withKeyFinder(
        frameDescriptor("VexoService", "vexo", ApciForm::None, 0, FixedSize, Fields, Defaults), &keyMaterial);

    using FrameView::FrameView;

    void setMainService(std::uint8_t service) { writeField<MainService>(service); }
    std::uint8_t getMainService() const { return readField<MainService>(); }
    void setSubService(std::uint8_t service) { writeField<SubService>(service); }
    std::uint8_t getSubService() const { return readField<SubService>(); }
    void setStartItem(std::uint16_t item) { writeField<StartItem>(item); }
    std::uint16_t getStartItem() const { return readField<StartItem>(); }
    void setNumberOfItems(std::uint16_t count) { writeField<NumberOfItems>(count); }
    std::uint16_t getNumberOfItems() const { return readField<NumberOfItems>(); }
};

} // namespace tarvo::frame::vexo
