#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The device descriptor read and response: the descriptor type shares octet 1 with the short APCI.
template <class Derived>
class DeviceDescriptorFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec DescriptorType = bits("descriptor_type", 1, 5, 6);
    static constexpr FieldSpec DeviceDescriptor = tail("device_descriptor", 2);
    static constexpr FieldSpec ReadFields[] = {DescriptorType};
    static constexpr FieldSpec ResponseFields[] = {DescriptorType, DeviceDescriptor};

    using FrameView<Derived>::FrameView;

    std::uint8_t getDescriptorType() const { return this->template readField<DescriptorType>(); }
    void setDescriptorType(std::uint8_t type) { this->template writeField<DescriptorType>(type); }
};

} // namespace tarvo::frame::knx
