/*
 * Assembles a search response from its three structures and checks that a received one holds them
 * in that order.
 */
#include "frame/knxnetip/SearchResponseBody.h"

namespace tarvo::frame::knxnetip {

SearchResponseBody::SearchResponseBody(const Hpai& controlEndpoint, const DeviceInformationDIB& deviceHardware,
                                       const SupportedServicesDIB& supportedServiceFamilies)
    : ControlEndpointAccess(controlEndpoint.getSize() + deviceHardware.getSize() + supportedServiceFamilies.getSize())
{
    // The HPAI goes first because the DIBs lie behind it.
    setControlEndpoint(controlEndpoint);
    setDeviceHardware(deviceHardware);
    setSupportedServiceFamilies(supportedServiceFamilies);
}

bool SearchResponseBody::isValid() const
{
    // The walk starts at offset 0, and the smallest body that passes has 8 + 54 + 2 = 64 octets.
    return StructureWalk::holds(*this, 0,
                                {Hpai::Descriptor.minSize, DeviceInformationDIB::Descriptor.minSize,
                                 SupportedServicesDIB::Descriptor.minSize});
}

} // namespace tarvo::frame::knxnetip
