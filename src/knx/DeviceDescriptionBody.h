#pragma once

#include "knx/DeviceInformationDIB.h"
#include "knx/GreedyFormatter.h"
#include "knx/KnxNetIpBody.h"
#include "knx/SupportedServicesDIB.h"

namespace tarvo {
namespace knx {

/// What a server says about itself in search and description responses: the device
/// information DIB, the supported service families and every further DIB as raw octets.
class DeviceDescriptionBody : public KnxNetIpBody
{
public:
    ~DeviceDescriptionBody() override;

    DeviceInformationDIB& getDeviceInfo() { return deviceInfo_; }
    const DeviceInformationDIB& getDeviceInfo() const { return deviceInfo_; }
    SupportedServicesDIB& getSupportedServices() { return supportedServices_; }
    const SupportedServicesDIB& getSupportedServices() const { return supportedServices_; }
    GreedyFormatter& getOtherDeviceInformation() { return otherDeviceInformation_; }
    const GreedyFormatter& getOtherDeviceInformation() const { return otherDeviceInformation_; }

protected:
    explicit DeviceDescriptionBody(std::uint16_t serviceTypeId);

private:
    DeviceInformationDIB deviceInfo_;
    SupportedServicesDIB supportedServices_;
    GreedyFormatter otherDeviceInformation_;
};

} // namespace knx
} // namespace tarvo
