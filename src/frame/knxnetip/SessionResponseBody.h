#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameCodec.h"
#include "frame/knxnetip/OctetString.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of a session response (0x0952), 50 octets: secure session identifier, the server's
/// 32-octet public value and the 16-octet message authentication code. The body checks no
/// minimum size (its accessors check their octets) and has the buffer's property form.
class SessionResponseBody final : public AbstractProtocolFrame
{
public:
    static constexpr FieldDescriptor SessionIdentifier = u16("secure_session_identifier", 0);
    static constexpr FieldDescriptor PublicValue = block("public_value", 2, 32);
    static constexpr FieldDescriptor AuthenticationCode = block("message_authentication_code", 34, 16);
    static constexpr std::size_t DefaultSize = 50;

    /// 50 zero octets.
    SessionResponseBody();
    /// The caller's octets copied or viewed, any length.
    SessionResponseBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// Owning, 2 + value size + code size octets holding the three fields in this order.
    SessionResponseBody(std::uint16_t sessionIdentifier, const Buffer& publicValue,
                        const std::vector<std::uint8_t>& authenticationCode);
    ~SessionResponseBody() override;

    std::uint16_t getSessionIdentifier() const
    {
        return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, SessionIdentifier));
    }
    void setSessionIdentifier(std::uint16_t id) { FrameCodec::writeNumber(*this, SessionIdentifier, id); }

    /// A view of the 32 octets at offset 2.
    Buffer getPublicValue() const { return FrameCodec::readBytes(*this, PublicValue); }
    /// Copies every octet of value to offset 2, growing the body.
    void setPublicValue(const Buffer& value) { setBuffer(PublicValue.octet, value); }

    std::vector<std::uint8_t> getAuthenticationCode() const { return OctetString::read(*this, AuthenticationCode); }
    void setAuthenticationCode(const std::vector<std::uint8_t>& code)
    {
        OctetString::write(*this, AuthenticationCode, code);
    }
};

} // namespace tarvo::frame::knxnetip
