#pragma once

#include "frame/FrameView.h"

#include <cstdint>

namespace tarvo::frame::knxnetip {

/// "frame.protocol" of every KNXnet/IP view.
inline constexpr const char* Protocol = "knxnetip";

/// The shape of a KNXnet/IP structure that begins with its own length: the length octet is
/// field 0 of every such structure, and the walks over a body step by it.
template <class Derived, class Base = AbstractProtocolFrame>
class KnxNetIpStructure : public FrameView<Derived, Base>
{
public:
    static constexpr FieldDescriptor StructureLength = u8("structure_length", 0);

    using FrameView<Derived, Base>::FrameView;

    std::uint8_t getStructureLength() const { return this->template readField<StructureLength>(); }
    void setStructureLength(std::uint8_t length) { this->template writeField<StructureLength>(length); }
};

} // namespace tarvo::frame::knxnetip
