/*
 * Builds a description response from its two leading DIBs, sized to exactly their sum, and checks
 * that both are present.
 */
#include "frame/knxnetip/DescriptionResponseBody.h"

namespace tarvo::frame::knxnetip {

DescriptionResponseBody::DescriptionResponseBody(const DeviceInformationDIB& deviceHardware,
                                                 const SupportedServicesDIB& supportedServiceFamilies)
    : DeviceDescriptionBody(deviceHardware.getSize() + supportedServiceFamilies.getSize())
{
    // The device DIB goes first because the families DIB is placed at structureOffset(1), directly
    // behind it.
    setDeviceHardware(deviceHardware);
    setSupportedServiceFamilies(supportedServiceFamilies);
}

bool DescriptionResponseBody::isValid() const
{
    return StructureWalk::holds(*this, 0,
                                {DeviceInformationDIB::Descriptor.minSize, SupportedServicesDIB::Descriptor.minSize});
}

} // namespace tarvo::frame::knxnetip
