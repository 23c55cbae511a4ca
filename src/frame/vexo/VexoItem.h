#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexo {

/// The shape shared by the items that start with a 16-bit id (datapoint or server item).
template <class Derived>
class VexoItem : public FrameView<Derived>
{
public:
    static constexpr FieldDescriptor Id = u16("id", 0);

    using FrameView<Derived>::FrameView;

    void setId(std::uint16_t id) { this->template writeField<Id>(id); }
    std::uint16_t getId() const { return this->template readField<Id>(); }
};

/// A datapoint item with an 8-bit code at octet 2, the value's length at octet 3 and the value
/// from octet 4 on. The length octet is an ordinary field: setValue grows the item and never
/// shrinks it, and leaves the length as it is.
template <class Derived>
class VexoValueItem : public VexoItem<Derived>
{
public:
    static constexpr FieldDescriptor Length = u8("length", 3);
    static constexpr FieldDescriptor Value = tail("value", 4);
    static constexpr std::size_t FixedSize = 4;

    using VexoItem<Derived>::VexoItem;

    void setLength(std::uint8_t length) { this->template writeField<Length>(length); }
    std::uint8_t getLength() const { return this->template readField<Length>(); }
    /// A view of the octets from 4 to the end, valid while the item lives and is not grown.
    Buffer getValue() const { return this->template readBytes<Value>(); }
    void setValue(const Buffer& value) { this->template writeBytes<Value>(value); }
};

} // namespace tarvo::frame::vexo
