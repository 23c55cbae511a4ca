#pragma once

#include "frame/knx/SystemNetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_SystemNetworkParameter_Response: the answer, with the test info and its result.
class SystemNetworkParameterResponse final
    : public SystemNetworkParameterFrame<SystemNetworkParameterResponse, true>
{
public:
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SystemNetworkParameterResponse", "knx", ApciForm::Long10, 0x1C9, MinSize, Fields);

    using SystemNetworkParameterFrame::SystemNetworkParameterFrame;
};

} // namespace tarvo::frame::knx
