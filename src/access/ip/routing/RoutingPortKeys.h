#pragma once

#include <string>

namespace tarvo::access {

/// The property keys of a KNXnet/IP routing port and of a found routing group. The port and its
/// enumerator name them through their own members (RoutingPort::MulticastAddress, ...).
struct RoutingPortKeys
{
    static const std::string& ConnectorTypeLabel;
    static const std::string& MulticastAddress;
    static const std::string& NetworkInterfaceAddress;
    static const std::string& TimeToLive;
    static const std::string& FilterDestination;
    static const std::string& AutoAdapt;
    static const std::string& DelayTime;
    static const std::string& IsSecure;
    static const std::string& BackboneKey;
    /// Carries a value only in the entries of a routing enumeration.
    static const std::string& NumberOfRoutingDevices;
};

} // namespace tarvo::access
