#pragma once

#include "frame/vexo/VexoItem.h"

namespace tarvo::frame::vexo {

/// A datapoint value to set: id, command (a code of VexoDatapointCommand), length and value.
class SetDatapointValueItem final : public VexoValueItem<SetDatapointValueItem>
{
public:
    static constexpr FieldDescriptor Command = u8("command", 2);
    static constexpr FieldDescriptor Fields[] = {Id, Command, Length, Value};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SetDatapointValueItem", "vexo", ApciForm::None, 0, FixedSize, Fields);

    using VexoValueItem::VexoValueItem;

    void setCommand(std::uint8_t command) { writeField<Command>(command); }
    std::uint8_t getCommand() const { return readField<Command>(); }
};

} // namespace tarvo::frame::vexo
