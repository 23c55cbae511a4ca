#pragma once

#include "frame/vexo/VexoItem.h"

namespace tarvo::frame::vexo {

/// A datapoint value: id, state (a code of VexoDatapointState), length and value.
class DatapointValueItem final : public VexoValueItem<DatapointValueItem>
{
public:
    static constexpr FieldDescriptor State = u8("state", 2);
    static constexpr FieldDescriptor Fields[] = {Id, State, Length, Value};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DatapointValueItem", "vexo", ApciForm::None, 0, FixedSize, Fields);

    using VexoValueItem::VexoValueItem;

    void setState(std::uint8_t state) { writeField<State>(state); }
    std::uint8_t getState() const { return readField<State>(); }
};

} // namespace tarvo::frame::vexo
