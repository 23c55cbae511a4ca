/*
 * Defines the key texts of the routing properties once and binds the same strings to the members
 * of the port and of the enumerator. These references are initialised at run time, and within one
 * source file that happens from top to bottom, so each alias must stand below the text it names.
 * In a source file of their own the aliases could be bound before the texts exist.
 */
#include "access/ip/routing/RoutingPortKeys.h"

#include "access/ip/routing/RoutingPort.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "utility/Lasting.h"

namespace tarvo::access {

// Used as a value rather than as a key: the port's defaults store it under PortType.
const std::string& RoutingPortKeys::ConnectorTypeLabel = utility::lastingText("knx.ip.routing");
// RoutingPort::getPersistentPropertyKeys lists the keys from here to BackboneKey, so a setting
// saved under an old text no longer matches once that text changes.
const std::string& RoutingPortKeys::MulticastAddress = utility::lastingText("knx.ip.routing.multicast_address");
const std::string& RoutingPortKeys::NetworkInterfaceAddress = utility::lastingText("knx.ip.routing.network_interface");
const std::string& RoutingPortKeys::TimeToLive = utility::lastingText("knx.ip.routing.time_to_live");
const std::string& RoutingPortKeys::FilterDestination = utility::lastingText("knx.ip.routing.filter_destination");
const std::string& RoutingPortKeys::AutoAdapt = utility::lastingText("knx.ip.routing.auto_adapt");
const std::string& RoutingPortKeys::DelayTime = utility::lastingText("knx.ip.routing.delay_time");
const std::string& RoutingPortKeys::IsSecure = utility::lastingText("knx.ip.routing.security.01_is_secure");
const std::string& RoutingPortKeys::BackboneKey = utility::lastingText("knx.ip.routing.security.backbone_key");
// Not a persistent key; RoutingPort::getDescription tests it to decide whether to append a device
// count.
const std::string& RoutingPortKeys::NumberOfRoutingDevices =
    utility::lastingText("knx.ip.routing.number_of_routing_devices");

// The port's and the enumerator's names of the keys, bound here, after the texts they name.
const std::string& RoutingPort::ConnectorTypeLabel = RoutingPortKeys::ConnectorTypeLabel;
const std::string& RoutingPort::MulticastAddress = RoutingPortKeys::MulticastAddress;
const std::string& RoutingPort::NetworkInterfaceAddress = RoutingPortKeys::NetworkInterfaceAddress;
const std::string& RoutingPort::TimeToLive = RoutingPortKeys::TimeToLive;
const std::string& RoutingPort::FilterDestination = RoutingPortKeys::FilterDestination;
const std::string& RoutingPort::AutoAdapt = RoutingPortKeys::AutoAdapt;
const std::string& RoutingPort::DelayTime = RoutingPortKeys::DelayTime;
const std::string& RoutingPort::IsSecure = RoutingPortKeys::IsSecure;
const std::string& RoutingPort::BackboneKey = RoutingPortKeys::BackboneKey;
const std::string& RoutingPort::NumberOfRoutingDevices = RoutingPortKeys::NumberOfRoutingDevices;
const std::string& RoutingPortEnumerator::NumberOfRoutingDevices = RoutingPortKeys::NumberOfRoutingDevices;

} // namespace tarvo::access
