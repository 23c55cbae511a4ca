/*
 * Adds the telegram after the base constructor has registered the connection header, so the greedy
 * field takes only what follows it.
 */
#include "knx/DataRequestBody.h"

namespace tarvo {
namespace knx {

DataRequestBody::DataRequestBody(std::uint16_t serviceTypeId) : ConnectionHeaderBody(serviceTypeId)
{
    addFormatter(&telegram_);
}

DataRequestBody::~DataRequestBody() = default;

std::uint64_t DataRequestBody::readImpl(const Buffer& buffer)
{
    return readOwnMembersFirst(buffer, connectionHeaderField(), telegram_);
}

} // namespace knx
} // namespace tarvo
