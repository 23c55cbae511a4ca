#pragma once

#include "frame/knx/AuthorizationFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// A_Authorize_Response: the access level that the key granted.
class AuthorizeResponse final : public LevelAccess<AuthorizationFrame<AuthorizeResponse>>
{
public:
    static constexpr FrameSpec Spec = frameSpec("AuthorizeResponse", "knx", ApciForm::Long10, 0x3D2, 3, LevelFields);

    using LevelAccess::LevelAccess;
};

} // namespace tarvo::frame::knx
