#pragma once

#include "frame/knxnetip/DeviceDescriptionBody.h"

namespace tarvo::frame::knxnetip {

/// The body of a description response (0x0204): device hardware DIB, supported-service-
/// families DIB, then any further DIBs as plain octets.
class DescriptionResponseBody final : public DeviceDescriptionBody<0>
{
public:
    using DeviceDescriptionBody::DeviceDescriptionBody;
    /// Owning, the two DIBs one behind the other.
    DescriptionResponseBody(const DeviceInformationDIB& deviceHardware, const SupportedServicesDIB& supportedServiceFamilies);

    std::size_t otherDeviceInformationIndex() const { return structureOffset(2); }
    /// True when at least one octet follows the supported-service-families DIB.
    bool hasOtherDeviceInformation() const { return otherDeviceInformationIndex() < getSize(); }
    /// A view of the octets behind the supported-service-families DIB (empty when none).
    Buffer getOtherDeviceInformation() const { return getBuffer(otherDeviceInformationIndex()); }

    /// True when the device DIB and the families DIB each lie inside the body with at least
    /// their minimum size (54 and 2 octets), so every getter can hand them out.
    bool isValid() const override;
};

} // namespace tarvo::frame::knxnetip
