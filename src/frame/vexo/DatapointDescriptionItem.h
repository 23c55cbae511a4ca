/*
 * Maps the five octets of a datapoint description to named fields, which the accessors read and
 * write through the shared view.
 */
#pragma once

#include "frame/vexo/VexoItem.h"

namespace tarvo::frame::vexo {

/// A datapoint description: id, value type (VexoValueType), configuration flags (as
/// VexoDatapointConfig describes them) and datapoint type (VexoDatapointType). 5 octets.
class DatapointDescriptionItem final : public VexoItem<DatapointDescriptionItem>
{
public:
    // Offsets start at 2 because the inherited Id fills octets 0 and 1; three one-octet fields
    // then end at 5, the size given to Descriptor.
    static constexpr FieldDescriptor ValueType = u8("value_type", 2);
    // Inside this class the name means this field descriptor, not the namespace's class
    // ConfigFlags, whose bit order differs.
    static constexpr FieldDescriptor ConfigFlags = u8("config_flags", 3);
    static constexpr FieldDescriptor Dpt = u8("dpt", 4);
    static constexpr FieldDescriptor Fields[] = {Id, ValueType, ConfigFlags, Dpt};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DatapointDescriptionItem", "vexo", ApciForm::None, 0, 5, Fields);

    using VexoItem::VexoItem;

    void setValueType(std::uint8_t type) { writeField<ValueType>(type); }
    std::uint8_t getValueType() const { return readField<ValueType>(); }
    void setConfigFlags(std::uint8_t flags) { writeField<ConfigFlags>(flags); }
    std::uint8_t getConfigFlags() const { return readField<ConfigFlags>(); }
    void setDpt(std::uint8_t dpt) { writeField<Dpt>(dpt); }
    std::uint8_t getDpt() const { return readField<Dpt>(); }
};

} // namespace tarvo::frame::vexo
