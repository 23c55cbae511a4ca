/*
 * Binds the port's setting keys, its type label and the wildcard interface to their texts. The
 * references are bound during dynamic initialisation, so static initialisers in other source files
 * cannot rely on them. Properties are looked up by these texts, so changing one detaches values
 * stored under the old key.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "utility/Lasting.h"

// The key constants of the port's settings.

namespace tarvo::access {

// Serves as a value: the enumerator stores it under connector::Connector::PortType to mark a
// collection as a tunnelling port.
const std::string& TunnelingPort::ConnectorTypeLabel = utility::lastingText("knx.ip.tunneling");
const std::string& TunnelingPort::IpAddress = utility::lastingText("knx.ip.tunneling.ip_address");
const std::string& TunnelingPort::ServerPort = utility::lastingText("knx.ip.tunneling.server_port");
const std::string& TunnelingPort::NetworkInterfaceAddress = utility::lastingText("knx.ip.network_interface");
// The address asked for, kept apart from the one the tunnel has. setSlots puts it back to 0 when
// no slot carries it.
const std::string& TunnelingPort::RequestedTunnelIndividualAddress =
    utility::lastingText("knx.ip.tunnel_requested_individual_address");
const std::string& TunnelingPort::TunnelIndividualAddress = utility::lastingText("knx.ip.tunnel_individual_address");
const std::string& TunnelingPort::AdditionalIndividualAddresses =
    utility::lastingText("knx.ip.additional_individual_addresses");
const std::string& TunnelingPort::MacAddress = utility::lastingText("knx.ip.tunneling.mac_address");
const std::string& TunnelingPort::DeviceName = utility::lastingText("knx.ip.tunneling.device_name");
const std::string& TunnelingPort::UseNat = utility::lastingText("knx.ip.tunneling.use_nat_mode");
const std::string& TunnelingPort::IsRoutingServiceSupported =
    utility::lastingText("knx.ip.tunneling.is_routing_service_supported");
const std::string& TunnelingPort::CoreVersion = utility::lastingText("knx.ip.tunneling.core_version");
const std::string& TunnelingPort::TunnelingVersion = utility::lastingText("knx.ip.tunneling.tunneling_version");
const std::string& TunnelingPort::SupportedTransportProtocols =
    utility::lastingText("knx.ip.tunneling.supported_transport_protocols");
const std::string& TunnelingPort::TransportProtocol = utility::lastingText("knx.ip.tunneling.transport_protocol");
const std::string& TunnelingPort::IsSecuritySupported =
    utility::lastingText("knx.ip.tunneling.security.01_is_security_supported");
// Kept separate from the management flag below: either one makes the credentials visible, but only
// the management flag locks device settings.
const std::string& TunnelingPort::IsTunnelingServiceSecure =
    utility::lastingText("knx.ip.tunneling.security.02_is_tunneling_secure");
const std::string& TunnelingPort::IsManagementServiceSecure =
    utility::lastingText("knx.ip.tunneling.security.02_is_management_secure");
const std::string& TunnelingPort::AuthenticationCode =
    utility::lastingText("knx.ip.tunneling.security.authenticationCode");
const std::string& TunnelingPort::Password = utility::lastingText("knx.ip.tunneling.security.password");
const std::string& TunnelingPort::UserId = utility::lastingText("knx.ip.tunneling.security.user_id");
// Unlike the other keys this one does not start with "knx.ip.", so selecting settings by that
// prefix misses it.
const std::string& TunnelingPort::TunnelingSlots = utility::lastingText("ip.transport.tunneling_slots");
const std::string& TunnelingPort::DefaultNetworkInterface = utility::lastingText("0.0.0.0");

} // namespace tarvo::access
