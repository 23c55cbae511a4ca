#pragma once

#include "frame/knx/SystemNetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_SystemNetworkParameter_Write: sets a property in the devices of the system.
class SystemNetworkParameterWrite final
    : public SystemNetworkParameterFrame<SystemNetworkParameterWrite, false>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SystemNetworkParameterWrite", "knx", ApciForm::Long10, 0x1CA, MinSize, Fields);

    using SystemNetworkParameterFrame::SystemNetworkParameterFrame;
};

} // namespace tarvo::frame::knx
