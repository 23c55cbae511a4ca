#pragma once

#include "frame/knx/AuthorizationFrame.h"

namespace tarvo::frame::knx {

/// A_Key_Write: the access level and the key that it is to take.
class KeyWrite final : public AuthorizationFrame<KeyWrite>
{
public:
    static constexpr FrameSpec Spec = frameSpec("KeyWrite", "knx", ApciForm::Long10, 0x3D3, 7, LevelKeyFields);

    using AuthorizationFrame::AuthorizationFrame;

    std::uint8_t getLevel() const { return level(); }
    void setLevel(std::uint8_t value) { level(value); }
    std::uint32_t getKey() const { return key(); }
    void setKey(std::uint32_t value) { key(value); }
};

} // namespace tarvo::frame::knx
