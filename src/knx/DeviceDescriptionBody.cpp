/*
 * Registers the three parts in wire order; the greedy part comes last because it takes all octets
 * left over.
 */
#include "knx/DeviceDescriptionBody.h"

namespace tarvo {
namespace knx {

DeviceDescriptionBody::DeviceDescriptionBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId)
{
    addFormatter(&deviceInfo_);
    addFormatter(&supportedServices_);
    addFormatter(&otherDeviceInformation_);
}

DeviceDescriptionBody::~DeviceDescriptionBody() = default;

} // namespace knx
} // namespace tarvo
