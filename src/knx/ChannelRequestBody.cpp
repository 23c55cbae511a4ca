/*
 * Registers the fields in wire order; setDefaults() touches only the reserved octet, so channel id
 * and endpoint stay as set.
 */
#include "knx/ChannelRequestBody.h"

namespace tarvo {
namespace knx {

ChannelRequestBody::ChannelRequestBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId)
{
    addFormatter(&channelId_);
    addFormatter(&reserved_);
    addFormatter(&hpai_);
}

ChannelRequestBody::~ChannelRequestBody() = default;

void ChannelRequestBody::setDefaults()
{
    reserved_.set(0);
}

} // namespace knx
} // namespace tarvo
