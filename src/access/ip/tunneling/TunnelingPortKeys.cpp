#include "access/ip/tunneling/TunnelingPort.h"

// The key constants of the port's settings.

namespace tarvo::access {

const std::string TunnelingPort::ConnectorTypeLabel = "knx.ip.tunneling";
const std::string TunnelingPort::IpAddress = "knx.ip.tunneling.ip_address";
const std::string TunnelingPort::ServerPort = "knx.ip.tunneling.server_port";
const std::string TunnelingPort::NetworkInterfaceAddress = "knx.ip.network_interface";
const std::string TunnelingPort::RequestedTunnelIndividualAddress = "knx.ip.tunnel_requested_individual_address";
const std::string TunnelingPort::TunnelIndividualAddress = "knx.ip.tunnel_individual_address";
const std::string TunnelingPort::AdditionalIndividualAddresses = "knx.ip.additional_individual_addresses";
const std::string TunnelingPort::MacAddress = "knx.ip.tunneling.mac_address";
const std::string TunnelingPort::DeviceName = "knx.ip.tunneling.device_name";
const std::string TunnelingPort::UseNat = "knx.ip.tunneling.use_nat_mode";
const std::string TunnelingPort::IsRoutingServiceSupported = "knx.ip.tunneling.is_routing_service_supported";
const std::string TunnelingPort::CoreVersion = "knx.ip.tunneling.core_version";
const std::string TunnelingPort::TunnelingVersion = "knx.ip.tunneling.tunneling_version";
const std::string TunnelingPort::SupportedTransportProtocols = "knx.ip.tunneling.supported_transport_protocols";
const std::string TunnelingPort::TransportProtocol = "knx.ip.tunneling.transport_protocol";
const std::string TunnelingPort::IsSecuritySupported = "knx.ip.tunneling.security.01_is_security_supported";
const std::string TunnelingPort::IsTunnelingServiceSecure = "knx.ip.tunneling.security.02_is_tunneling_secure";
const std::string TunnelingPort::IsManagementServiceSecure = "knx.ip.tunneling.security.02_is_management_secure";
const std::string TunnelingPort::AuthenticationCode = "knx.ip.tunneling.security.authenticationCode";
const std::string TunnelingPort::Password = "knx.ip.tunneling.security.password";
const std::string TunnelingPort::UserId = "knx.ip.tunneling.security.user_id";
const std::string TunnelingPort::TunnelingSlots = "ip.transport.tunneling_slots";
const std::string TunnelingPort::DefaultNetworkInterface = "0.0.0.0";

} // namespace tarvo::access
