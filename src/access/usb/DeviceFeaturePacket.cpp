/*
 * Gives a transport packet the feature protocol name and keeps the service id beside the body.
 */
#include "access/usb/DeviceFeaturePacket.h"

#include "utility/Lasting.h"

namespace tarvo::access {

const std::string& DeviceFeaturePacket::ProtocolName = utility::lastingText("usb_feature");

DeviceFeaturePacket::DeviceFeaturePacket(const std::vector<std::uint8_t>& body, std::uint8_t serviceId)
    : TransportPacket(body)
    , _serviceId(serviceId)
{
    // The name is set once the base exists, so each packet built here carries it, whatever its
    // service id.
    setProtocol(ProtocolName);
}

DeviceFeaturePacket::~DeviceFeaturePacket() = default;

std::shared_ptr<DeviceFeaturePacket> DeviceFeaturePacket::convert(const std::shared_ptr<connector::Packet>& packet,
                                                                  bool raise)
{
    return convertTo<DeviceFeaturePacket>(packet, raise);
}

} // namespace tarvo::access
