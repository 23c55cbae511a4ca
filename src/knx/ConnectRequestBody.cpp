/*
 * Registers the control endpoint before the data endpoint; a derived class's CRI is added after
 * both.
 */
#include "knx/ConnectRequestBody.h"

namespace tarvo {
namespace knx {

ConnectRequestBody::ConnectRequestBody() : KnxNetIpBody(ServiceType)
{
    addFormatter(&controlEndpoint_);
    addFormatter(&dataEndpoint_);
}

ConnectRequestBody::~ConnectRequestBody() = default;

} // namespace knx
} // namespace tarvo
