/*
 * Prepares telegrams for all devices instead of one. The system broadcast input, off by default,
 * is read afresh whenever a frame is filled, so a change takes effect with the next telegram.
 * setTelegramInputs builds on the Service version and then sets the addressing fields itself.
 */
#include "services/BroadcastService.h"

#include "knx/cemi/Frame.h"
#include "utility/Lasting.h"

namespace tarvo::services {

const std::string& BroadcastService::ServiceTypeLabel = utility::lastingText("BroadcastService");
const std::string& BroadcastService::SystemBroadcast_In = utility::lastingText("input.SystemBroadcast");

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(BroadcastService, Service);

void BroadcastService::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SystemBroadcast_In, false);
}

void BroadcastService::setSystemBroadcast(bool on)
{
    setProperty(SystemBroadcast_In, on);
}

bool BroadcastService::isSystemBroadcast() const
{
    return getProperty(SystemBroadcast_In).convert<bool>();
}

bool BroadcastService::isBroadcast() const
{
    return !isSystemBroadcast();
}

void BroadcastService::setTelegramInputs(knx::cemi::Frame& frame)
{
    Service::setTelegramInputs(frame);
    frame.setAddressType(1);
    frame.setDestAddress(0);
    // The flag runs opposite to the input: the default false gives 1.
    frame.setSystemBroadcastFlag(isSystemBroadcast() ? 0 : 1);
    frame.setPriority(0);
}

} // namespace tarvo::services
