#pragma once

#include "frame/knx/AuthorizationFrame.h"

namespace tarvo::frame::knx {

/// A_Authorize_Request: octet 2 is reserved, the 32-bit key follows.
class AuthorizeRequest final : public AuthorizationFrame<AuthorizeRequest>
{
public:
    static constexpr FrameSpec Spec = frameSpec("AuthorizeRequest", "knx", ApciForm::Long10, 0x3D1, 7, KeyFields);

    using AuthorizationFrame::AuthorizationFrame;

    std::uint32_t getKey() const { return key(); }
    void setKey(std::uint32_t value) { key(value); }
};

} // namespace tarvo::frame::knx
