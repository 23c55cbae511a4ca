#pragma once

#include "frame/knx/SystemNetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_SystemNetworkParameter_Read: asks the devices of the system for a property, with test info.
class SystemNetworkParameterRead final
    : public SystemNetworkParameterFrame<SystemNetworkParameterRead, false>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SystemNetworkParameterRead", "knx", ApciForm::Long10, 0x1C8, MinSize, Fields);

    using SystemNetworkParameterFrame::SystemNetworkParameterFrame;
};

} // namespace tarvo::frame::knx
