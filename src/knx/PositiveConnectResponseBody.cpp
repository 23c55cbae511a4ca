/*
 * Passes its service type to the base and registers the endpoint before a subclass appends its
 * CRD.
 */
#include "knx/PositiveConnectResponseBody.h"

namespace tarvo {
namespace knx {

PositiveConnectResponseBody::PositiveConnectResponseBody() : ChannelStatusBody(ServiceType)
{
    addFormatter(&hpai_);
}

PositiveConnectResponseBody::~PositiveConnectResponseBody() = default;

} // namespace knx
} // namespace tarvo
