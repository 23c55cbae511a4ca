#pragma once

#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::access {

class KnxNetIpDevice;

/// Lists the tunnelling ports that the KNXnet/IP servers on the local networks offer: one
/// property collection per server with the tunnelling family, holding "port.type"
/// "knx.ip.tunneling", the settings a tunnelling port takes from that server's description
/// (setTunnelingProperties) and the enumeration of the layers the server allows: the link
/// layer always, the busmonitor only on servers without routing.
///
/// Neither form throws: a failure is logged on "tarvo.access.TunnelingPortEnumerator" and ends
/// the enumeration; what was appended until then stays.
class TunnelingPortEnumerator
{
public:
    TunnelingPortEnumerator() = delete;

    /// Searches every local interface (KnxNetIpDeviceEnumerator::enumerate()) and describes
    /// the servers found.
    static void enumerate(std::vector<utility::PropertyCollection>& ports);
    /// Appends the descriptions of the given servers, in their order; a server that fails to
    /// describe itself ends the enumeration there.
    static void enumerate(const std::vector<KnxNetIpDevice>& devices, std::vector<utility::PropertyCollection>& ports);
};

} // namespace tarvo::access
