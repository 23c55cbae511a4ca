#pragma once

#include "frame/knx/AuthorizationFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// A_Key_Response: the level whose key was written.
class KeyResponse final : public LevelAccess<AuthorizationFrame<KeyResponse>>
{
public:
    static constexpr FrameSpec Spec = frameSpec("KeyResponse", "knx", ApciForm::Long10, 0x3D4, 3, LevelFields);

    using LevelAccess::LevelAccess;
};

} // namespace tarvo::frame::knx
