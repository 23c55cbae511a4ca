#pragma once

#include "access/ip/routing/RoutingPortKeys.h"

#include <string>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::access {

class KnxNetIpDevice;

/// Lists the KNXnet/IP routing groups reachable from the local networks: one property collection
/// per distinct pair of routing multicast group and local interface, holding "port.type"
/// "knx.ip.routing", the group, the interface and how many of the found devices announce that
/// group on that interface. Entries come out ordered by group, then by interface.
///
/// A device counts as a routing device when its medium is IP or it lists the routing family, and
/// its routing multicast address is a multicast address.
///
/// Neither form throws: a failure is logged on "knx.access.RoutingPortEnumerator" and ends the
/// enumeration; what was appended until then stays.
class RoutingPortEnumerator
{
public:
    static const std::string& NumberOfRoutingDevices;

    RoutingPortEnumerator() = delete;

    /// Searches every local interface (KnxNetIpDeviceEnumerator::enumerate()) and lists the
    /// routing groups found.
    static void enumerate(std::vector<utility::PropertyCollection>& list);
    /// Appends the routing groups of the given device records; the list is not emptied first.
    static void enumerate(const std::vector<KnxNetIpDevice>& devices, std::vector<utility::PropertyCollection>& list);
};

} // namespace tarvo::access
