/*
 * Registers the channel id before the status octet, so fields added by a derived class follow
 * both.
 */
#include "knx/ChannelStatusBody.h"

namespace tarvo {
namespace knx {

ChannelStatusBody::ChannelStatusBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId)
{
    addFormatter(&channelId_);
    addFormatter(&statusCode_);
}

ChannelStatusBody::~ChannelStatusBody() = default;

} // namespace knx
} // namespace tarvo
