#include "access/ip/routing/RoutingPortKeys.h"

namespace tarvo::access {

const std::string RoutingPortKeys::ConnectorTypeLabel = "knx.ip.routing";
const std::string RoutingPortKeys::MulticastAddress = "knx.ip.routing.multicast_address";
const std::string RoutingPortKeys::NetworkInterfaceAddress = "knx.ip.routing.network_interface";
const std::string RoutingPortKeys::TimeToLive = "knx.ip.routing.time_to_live";
const std::string RoutingPortKeys::FilterDestination = "knx.ip.routing.filter_destination";
const std::string RoutingPortKeys::AutoAdapt = "knx.ip.routing.auto_adapt";
const std::string RoutingPortKeys::DelayTime = "knx.ip.routing.delay_time";
const std::string RoutingPortKeys::IsSecure = "knx.ip.routing.security.01_is_secure";
const std::string RoutingPortKeys::BackboneKey = "knx.ip.routing.security.backbone_key";
const std::string RoutingPortKeys::NumberOfRoutingDevices = "knx.ip.routing.number_of_routing_devices";

} // namespace tarvo::access
