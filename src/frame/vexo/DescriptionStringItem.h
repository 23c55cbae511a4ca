#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexo {

/// A description string: its length in octets and the Latin-1 text from octet 2 on. The item
/// carries no datapoint id. setDescription grows the item, never shrinks it, and leaves the
/// length as it is.
class DescriptionStringItem final : public FrameView<DescriptionStringItem>
{
public:
    static constexpr FieldDescriptor StringLength = u16("string_length", 0);
    static constexpr FieldDescriptor Description = tail("description", 2);
    static constexpr FieldDescriptor Fields[] = {StringLength, Description};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DescriptionStringItem", "vexo", ApciForm::None, 0, 2, Fields);

    using FrameView::FrameView;

    void setStringLength(std::uint16_t length) { writeField<StringLength>(length); }
    std::uint16_t getStringLength() const { return readField<StringLength>(); }
    /// A view of the octets from 2 to the end, valid while the item lives and is not grown.
    Buffer getDescription() const { return readBytes<Description>(); }
    void setDescription(const Buffer& text) { writeBytes<Description>(text); }
};

} // namespace tarvo::frame::vexo
