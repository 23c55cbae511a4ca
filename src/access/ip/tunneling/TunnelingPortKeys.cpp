#include "access/ip/tunneling/TunnelingPortKeys.h"

namespace tarvo::access {

const std::string TunnelingPortKeys::ConnectorTypeLabel = "knx.ip.tunneling";
const std::string TunnelingPortKeys::IpAddress = "knx.ip.tunneling.ip_address";
const std::string TunnelingPortKeys::ServerPort = "knx.ip.tunneling.server_port";
const std::string TunnelingPortKeys::NetworkInterfaceAddress = "knx.ip.network_interface";
const std::string TunnelingPortKeys::RequestedTunnelIndividualAddress = "knx.ip.tunnel_requested_individual_address";
const std::string TunnelingPortKeys::TunnelIndividualAddress = "knx.ip.tunnel_individual_address";
const std::string TunnelingPortKeys::AdditionalIndividualAddresses = "knx.ip.additional_individual_addresses";
const std::string TunnelingPortKeys::MacAddress = "knx.ip.tunneling.mac_address";
const std::string TunnelingPortKeys::DeviceName = "knx.ip.tunneling.device_name";
const std::string TunnelingPortKeys::UseNat = "knx.ip.tunneling.use_nat_mode";
const std::string TunnelingPortKeys::IsRoutingServiceSupported = "knx.ip.tunneling.is_routing_service_supported";
const std::string TunnelingPortKeys::CoreVersion = "knx.ip.tunneling.core_version";
const std::string TunnelingPortKeys::TunnelingVersion = "knx.ip.tunneling.tunneling_version";
const std::string TunnelingPortKeys::SupportedTransportProtocols = "knx.ip.tunneling.supported_transport_protocols";
const std::string TunnelingPortKeys::TransportProtocol = "knx.ip.tunneling.transport_protocol";
const std::string TunnelingPortKeys::IsSecuritySupported = "knx.ip.tunneling.security.01_is_security_supported";
const std::string TunnelingPortKeys::IsTunnelingServiceSecure = "knx.ip.tunneling.security.02_is_tunneling_secure";
const std::string TunnelingPortKeys::IsManagementServiceSecure = "knx.ip.tunneling.security.02_is_management_secure";
const std::string TunnelingPortKeys::AuthenticationCode = "knx.ip.tunneling.security.authenticationCode";
const std::string TunnelingPortKeys::Password = "knx.ip.tunneling.security.password";
const std::string TunnelingPortKeys::UserId = "knx.ip.tunneling.security.user_id";
const std::string TunnelingPortKeys::TunnelingSlots = "ip.transport.tunneling_slots";

} // namespace tarvo::access
