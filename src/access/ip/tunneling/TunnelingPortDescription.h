#pragma once

#include <string>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::access {

class KnxNetIpDevice;

/// Writes a tunnelling server's self-description into the settings of a tunnelling port
/// (TunnelingPort's keys and the KNX port's) and adjusts their metadata: identity, medium,
/// service-family versions, security flags, the supported and the chosen transport protocol
/// and, from tunnelling version 2 on, the slots with the enumeration of the requested tunnel
/// address. A record without the core or the tunnelling family fails with the record's error
/// after the keys before them were written.
void setTunnelingProperties(utility::PropertyCollection& properties, const KnxNetIpDevice& device);

/// The layers a tunnel to the described server carries: the link layer only when the server
/// also routes, otherwise the link layer and the busmonitor.
unsigned int supportedTunnelingLayers(const utility::PropertyCollection& settings);

/// Reads all descriptions of the server at ipAddress:port through the local interface and
/// writes them with setTunnelingProperties.
void readPropertiesViaDeviceDescription(utility::PropertyCollection& properties, const std::string& networkInterface,
                                        const std::string& ipAddress, unsigned short port);

} // namespace tarvo::access
