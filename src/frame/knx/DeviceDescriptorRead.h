/*
 * Describes the read request as a two-octet frame whose short APCI, 12, leaves the low six bits of
 * octet 1 to the descriptor type.
 */
#pragma once

#include "frame/knx/DeviceDescriptorFrame.h"

namespace tarvo::frame::knx {

/// A_DeviceDescriptor_Read.
class DeviceDescriptorRead final : public DeviceDescriptorFrame<DeviceDescriptorRead>
{
public:
    static constexpr FrameSpec Spec = frameSpec("DeviceDescriptorRead", "knx", ApciForm::Short4, 12, 2, ReadFields);

    using DeviceDescriptorFrame::DeviceDescriptorFrame;
};

} // namespace tarvo::frame::knx
