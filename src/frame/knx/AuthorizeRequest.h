#pragma once

#include "frame/knx/AuthorizationFrame.h"
#include "frame/knx/FieldAccess.h"

namespace tarvo::frame::knx {

/// A_Authorize_Request: octet 2 is reserved, the 32-bit key follows.
class AuthorizeRequest final : public KeyAccess<AuthorizationFrame<AuthorizeRequest>>
{
public:
    static constexpr FrameSpec Spec = frameSpec("AuthorizeRequest", "knx", ApciForm::Long10, 0x3D1, 7, KeyFields);

    using KeyAccess::KeyAccess;
};

} // namespace tarvo::frame::knx
