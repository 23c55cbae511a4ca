#pragma once

#include <string>

namespace tarvo::access {

/// The property keys of a KNXnet/IP tunnelling port and of a found tunnelling server. The port
/// names them through its own members (TunnelingPort::IpAddress, ...); the server's description
/// (TunnelingPortDescription.h) and the enumerator write them without knowing the port.
struct TunnelingPortKeys
{
    static const std::string ConnectorTypeLabel;
    static const std::string IpAddress;
    static const std::string ServerPort;
    static const std::string NetworkInterfaceAddress;
    static const std::string RequestedTunnelIndividualAddress;
    static const std::string TunnelIndividualAddress;
    static const std::string AdditionalIndividualAddresses;
    static const std::string MacAddress;
    static const std::string DeviceName;
    static const std::string UseNat;
    static const std::string IsRoutingServiceSupported;
    static const std::string CoreVersion;
    static const std::string TunnelingVersion;
    static const std::string SupportedTransportProtocols;
    static const std::string TransportProtocol;
    static const std::string IsSecuritySupported;
    static const std::string IsTunnelingServiceSecure;
    static const std::string IsManagementServiceSecure;
    static const std::string AuthenticationCode;
    static const std::string Password;
    static const std::string UserId;
    static const std::string TunnelingSlots;

    /// Status bits of a tunnelling slot (lower 16 bits of a TunnelingSlots entry).
    enum SlotStatus : unsigned int
    {
        SlotFree = 0x01,
        SlotAuthorised = 0x02,
        SlotUsable = 0x04
    };
};

} // namespace tarvo::access
