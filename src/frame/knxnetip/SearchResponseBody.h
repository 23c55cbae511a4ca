#pragma once

#include "frame/knxnetip/ControlEndpointAccess.h"
#include "frame/knxnetip/DeviceDescriptionBody.h"

namespace tarvo::frame::knxnetip {

/// The body of a search response (0x0202): control endpoint HPAI, device hardware DIB and
/// supported-service-families DIB.
class SearchResponseBody final : public ControlEndpointAccess<DeviceDescriptionBody<1>>
{
public:
    using ControlEndpointAccess::ControlEndpointAccess;
    /// Owning, the three structures one behind the other.
    SearchResponseBody(const Hpai& controlEndpoint, const DeviceInformationDIB& deviceHardware,
                       const SupportedServicesDIB& supportedServiceFamilies);

    /// True when the HPAI, the device DIB and the families DIB each lie inside the body with
    /// at least their minimum size (8, 54 and 2 octets), so every getter can hand them out.
    bool isValid() const override;
};

} // namespace tarvo::frame::knxnetip
