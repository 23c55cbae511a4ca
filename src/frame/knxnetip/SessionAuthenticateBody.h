#pragma once

#include "frame/knxnetip/AuthenticatedBody.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of a session authenticate (0x0953), 18 octets: a reserved octet, the user id and
/// the 16-octet message authentication code.
class SessionAuthenticateBody final : public AuthenticatedBody<SessionAuthenticateBody>
{
public:
    static constexpr FieldDescriptor UserId = u8("user_id", 1);
    static constexpr FieldDescriptor MessageAuthenticationCode = block("message_authentication_code", 2, 16);
    static constexpr FieldDescriptor Fields[] = {UserId, MessageAuthenticationCode};
    static constexpr FieldDefault Defaults[] = {{UserId, 0}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SessionAuthenticateBody", Protocol, ApciForm::None, 0, 18, Fields, Defaults);

    using AuthenticatedBody::AuthenticatedBody;

    std::uint8_t getUserId() const { return readField<UserId>(); }
    void setUserId(std::uint8_t id) { writeField<UserId>(id); }
};

} // namespace tarvo::frame::knxnetip
