#pragma once

#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/StructuredBody.h"
#include "frame/knxnetip/SupportedServicesDIB.h"

#include <vector>

namespace tarvo::frame::knxnetip {

/// What a server says about itself in search and description responses: the device hardware
/// DIB and the supported-service-families DIB, from the structure behind the first `Skip`
/// structures on.
template <std::size_t Skip>
class DeviceDescriptionBody : public StructuredBody
{
public:
    using StructuredBody::StructuredBody;

    std::size_t deviceHardwareIndex() const { return structureOffset(Skip); }
    std::size_t supportedServiceFamiliesIndex() const { return structureOffset(Skip + 1); }

    /// A view of the device information DIB (BufferTooSmallException below 54 octets).
    DeviceInformationDIB getDeviceHardware() const { return viewAt<DeviceInformationDIB>(deviceHardwareIndex()); }
    void setDeviceHardware(const DeviceInformationDIB& dib) { setStructure(deviceHardwareIndex(), dib); }

    /// A view of the supported-service-families DIB; its family list fills on its own
    /// getSupportedServiceFamilies.
    SupportedServicesDIB getSupportedServiceFamilies() const
    {
        return viewAt<SupportedServicesDIB>(supportedServiceFamiliesIndex());
    }
    void setSupportedServiceFamilies(const SupportedServicesDIB& dib) { setStructure(supportedServiceFamiliesIndex(), dib); }
    /// A default supported-service-families DIB with these families, written at its offset.
    void setSupportedServiceFamilies(const std::vector<ServiceFamily>& families)
    {
        SupportedServicesDIB dib;
        dib.setSupportedServiceFamilies(families);
        setSupportedServiceFamilies(dib);
    }
};

} // namespace tarvo::frame::knxnetip
