/*
 * Describes the answer to a descriptor read, with APCI 13 and the descriptor type in octet 1.
 */
#pragma once

#include "frame/knx/DeviceDescriptorFrame.h"

namespace tarvo::frame::knx {

/// A_DeviceDescriptor_Response: the descriptor follows as the tail.
class DeviceDescriptorResponse final : public DeviceDescriptorFrame<DeviceDescriptorResponse>
{
public:
    // The size of 2 ends with the descriptor type; the tail from octet 2 on is not counted in it.
    static constexpr FrameSpec Spec =
        frameSpec("DeviceDescriptorResponse", "knx", ApciForm::Short4, 13, 2, ResponseFields);

    using DeviceDescriptorFrame::DeviceDescriptorFrame;

    Buffer getDeviceDescriptor() const { return readBytes<DeviceDescriptor>(); }
    void setDeviceDescriptor(const Buffer& descriptor) { writeBytes<DeviceDescriptor>(descriptor); }
};

} // namespace tarvo::frame::knx
