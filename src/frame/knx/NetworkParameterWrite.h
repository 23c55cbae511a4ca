/*
 * Binds APCI 0x3E4 to the shared object type and property id header and exposes the tail as test
 * info.
 */
#pragma once

#include "frame/knx/NetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_NetworkParameter_Write.
class NetworkParameterWrite final : public NetworkParameterFrame<NetworkParameterWrite>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("NetworkParameterWrite", "knx", ApciForm::Long10, 0x3E4, MinSize, RequestFields);

    using NetworkParameterFrame::NetworkParameterFrame;

    // Same tail as in the read; the APCI tells them apart.
    Buffer getTestInfo() const { return readBytes<TestInfo>(); }
    void setTestInfo(const Buffer& info) { writeBytes<TestInfo>(info); }
};

} // namespace tarvo::frame::knx
