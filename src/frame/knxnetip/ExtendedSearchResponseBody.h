#pragma once

#include "frame/knxnetip/ControlEndpointAccess.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "frame/knxnetip/SecureServicesDIB.h"
#include "frame/knxnetip/StructuredBody.h"
#include "frame/knxnetip/SupportedServicesDIB.h"
#include "frame/knxnetip/TunnellingInformationDIB.h"
#include "knx/CodeDescriptions.h"

#include <optional>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The body of an extended search response (0x020C): control endpoint HPAI, then DIBs one
/// after another up to the end, looked up by their description type code.
class ExtendedSearchResponseBody final : public ControlEndpointAccess<StructuredBody>
{
public:
    using ControlEndpointAccess::ControlEndpointAccess;
    /// Owning, the HPAI at offset 0.
    explicit ExtendedSearchResponseBody(const Hpai& controlEndpoint);

    /// The DIBs' octets one behind the other, from the control endpoint's structure length on.
    void setDIBs(const std::vector<DIB>& dibs);
    /// Copies of the DIBs behind the control endpoint. BufferTooSmallException for a length
    /// below 2, OutOfBoundsException for one that reaches past the end.
    std::vector<DIB> getDIBs() const;
    /// The first DIB of that description type code.
    std::optional<DIB> getDib(tarvo::knx::DescriptionTypeCode code) const;

    // Copies of the first DIB of each type, made over its octets, so that the class's minimum
    // size applies (a device information DIB below 54 octets throws BufferTooSmallException).
    std::optional<DeviceInformationDIB> getDeviceHardware() const;
    std::optional<SupportedServicesDIB> getSupportedServiceFamilies() const;
    std::optional<SecureServicesDIB> getSecureServices() const;
    std::optional<TunnellingInformationDIB> getTunnellingInfo() const;
    std::optional<ExtendedDeviceInformationDIB> getExtendedDeviceInfo() const;

private:
    std::size_t dibsIndex() const { return structureOffset(1); }
    template <class T>
    std::optional<T> typedDib(tarvo::knx::DescriptionTypeCode code) const;
};

} // namespace tarvo::frame::knxnetip
