#pragma once

#include "frame/knx/AuthorizationFrame.h"

namespace tarvo::frame::knx {

/// A_Authorize_Response: the access level that the key granted.
class AuthorizeResponse final : public AuthorizationFrame<AuthorizeResponse>
{
public:
    static constexpr FrameSpec Spec = frameSpec("AuthorizeResponse", "knx", ApciForm::Long10, 0x3D2, 3, LevelFields);

    using AuthorizationFrame::AuthorizationFrame;

    std::uint8_t getLevel() const { return level(); }
    void setLevel(std::uint8_t value) { level(value); }
};

} // namespace tarvo::frame::knx
