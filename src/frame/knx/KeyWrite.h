#pragma once

#include "frame/knx/AuthorizationFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// A_Key_Write: the access level and the key that it is to take.
class KeyWrite final : public KeyAccess<LevelAccess<AuthorizationFrame<KeyWrite>>>
{
public:
    static constexpr FrameSpec Spec = frameSpec("KeyWrite", "knx", ApciForm::Long10, 0x3D3, 7, LevelKeyFields);

    using KeyAccess::KeyAccess;
};

} // namespace tarvo::frame::knx
