#pragma once

#include "frame/knx/AuthorizationFrame.h"

namespace tarvo::frame::knx {

/// A_Key_Response: the level whose key was written.
class KeyResponse final : public AuthorizationFrame<KeyResponse>
{
public:
    static constexpr FrameSpec Spec = frameSpec("KeyResponse", "knx", ApciForm::Long10, 0x3D4, 3, LevelFields);

    using AuthorizationFrame::AuthorizationFrame;

    std::uint8_t getLevel() const { return level(); }
    void setLevel(std::uint8_t value) { level(value); }
};

} // namespace tarvo::frame::knx
