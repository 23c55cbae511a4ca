#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Frames that address a property by object index (octet 2) and property id (octet 3).
template <class Derived>
class ObjectPropertyFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec ObjectIndex = u8("object_index", 2);
    static constexpr FieldSpec PropertyId = u8("property_id", 3);

    using FrameView<Derived>::FrameView;

    std::uint8_t getObjectIndex() const { return this->template readField<ObjectIndex>(); }
    void setObjectIndex(std::uint8_t index) { this->template writeField<ObjectIndex>(index); }
    std::uint8_t getPropertyId() const { return this->template readField<PropertyId>(); }
    void setPropertyId(std::uint8_t id) { this->template writeField<PropertyId>(id); }
};

} // namespace tarvo::frame::knx
