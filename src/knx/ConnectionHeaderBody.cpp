/*
 * Registers the connection header first, so that fields of derived bodies follow it.
 */
#include "knx/ConnectionHeaderBody.h"

namespace tarvo {
namespace knx {

// The second base argument is false only for service type 0.
ConnectionHeaderBody::ConnectionHeaderBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId, serviceTypeId != 0)
{
    addFormatter(&connectionHeader_);
}

ConnectionHeaderBody::~ConnectionHeaderBody() = default;

std::uint64_t ConnectionHeaderBody::readImpl(const Buffer& buffer)
{
    return readOwnMembersFirst(buffer, connectionHeader_);
}

} // namespace knx
} // namespace tarvo
