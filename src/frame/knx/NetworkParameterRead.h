/*
 * Binds APCI 0x3DA to the shared object type and property id header and exposes the tail as test
 * info.
 */
#pragma once

#include "frame/knx/NetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_NetworkParameter_Read.
class NetworkParameterRead final : public NetworkParameterFrame<NetworkParameterRead>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("NetworkParameterRead", "knx", ApciForm::Long10, 0x3DA, MinSize, RequestFields);

    using NetworkParameterFrame::NetworkParameterFrame;

    // The tail starts at MinSize, so it may be empty.
    Buffer getTestInfo() const { return readBytes<TestInfo>(); }
    void setTestInfo(const Buffer& info) { writeBytes<TestInfo>(info); }
};

} // namespace tarvo::frame::knx
