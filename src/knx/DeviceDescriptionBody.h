#pragma once

#include "knx/DeviceInformationDIB.h"
#include "knx/GreedyFormatter.h"
#include "knx/SupportedServicesDIB.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// What a server says about itself, appended to a body B: the device information DIB, the
/// supported service families and every further DIB as raw octets. Over HpaiBody it is the
/// search response (control endpoint first), over KnxNetIpBody the description response.
template <class B>
class DeviceDescriptionBody : public B
{
public:
    explicit DeviceDescriptionBody(std::uint16_t serviceTypeId) : B(serviceTypeId)
    {
        this->addFormatter(&deviceInfo_);
        this->addFormatter(&supportedServices_);
        this->addFormatter(&otherDeviceInformation_);
    }

    DeviceInformationDIB& getDeviceInfo() { return deviceInfo_; }
    const DeviceInformationDIB& getDeviceInfo() const { return deviceInfo_; }
    SupportedServicesDIB& getSupportedServices() { return supportedServices_; }
    const SupportedServicesDIB& getSupportedServices() const { return supportedServices_; }
    GreedyFormatter& getOtherDeviceInformation() { return otherDeviceInformation_; }
    const GreedyFormatter& getOtherDeviceInformation() const { return otherDeviceInformation_; }

private:
    DeviceInformationDIB deviceInfo_;
    SupportedServicesDIB supportedServices_;
    GreedyFormatter otherDeviceInformation_;
};

} // namespace knx
} // namespace tarvo
