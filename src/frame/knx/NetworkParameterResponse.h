/*
 * Binds APCI 0x3DB to the shared object type and property id header and exposes the tail as the
 * test's answer.
 */
#pragma once

#include "frame/knx/NetworkParameterFrame.h"

namespace tarvo::frame::knx {

/// A_NetworkParameter_Response.
class NetworkParameterResponse final : public NetworkParameterFrame<NetworkParameterResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("NetworkParameterResponse", "knx", ApciForm::Long10, 0x3DB, MinSize, ResponseFields);

    using NetworkParameterFrame::NetworkParameterFrame;

    // Covers the same octets as TestInfo, from octet 5, under the response's field name.
    Buffer getTestInfoResponse() const { return readBytes<TestInfoResponse>(); }
    void setTestInfoResponse(const Buffer& info) { writeBytes<TestInfoResponse>(info); }
};

} // namespace tarvo::frame::knx
