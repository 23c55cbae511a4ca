/*
 * Builds session response bodies, zeroed, over given octets or from their three fields, which the
 * setters place at fixed offsets.
 */
#include "frame/knxnetip/SessionResponseBody.h"

namespace tarvo::frame::knxnetip {

SessionResponseBody::SessionResponseBody()
    : AbstractProtocolFrame(DefaultSize)
{
}

SessionResponseBody::SessionResponseBody(std::uint8_t* data, std::size_t length, Buffer::Mode mode)
    : AbstractProtocolFrame(data, length, mode)
{
}

// The size follows the arguments: a 32-octet value and a 16-octet code give 2 + 32 + 16 = 50
// octets.
SessionResponseBody::SessionResponseBody(std::uint16_t sessionIdentifier, const Buffer& publicValue,
                                         const std::vector<std::uint8_t>& authenticationCode)
    : AbstractProtocolFrame(PublicValue.octet + publicValue.getSize() + authenticationCode.size())
{
    setSessionIdentifier(sessionIdentifier);
    setPublicValue(publicValue);
    setAuthenticationCode(authenticationCode);
}

SessionResponseBody::~SessionResponseBody() = default;

} // namespace tarvo::frame::knxnetip
