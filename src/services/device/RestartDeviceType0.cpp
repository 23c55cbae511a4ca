/*
 * Sends a restart request without waiting for a response and counts a missing confirmation as
 * success.
 */
#include "services/device/RestartDeviceType0.h"

#include "kernel/core/KernelException.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ServicePort.h"

namespace tarvo::services {

namespace {

using Request = knx::RestartType0_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(RestartDeviceType0, DeviceService);

void RestartDeviceType0::run(unsigned short individualAddress)
{
    RestartDeviceType0_In(*this).setIndividualAddress(individualAddress);
    Service::run();
}

bool RestartDeviceType0::runImpl()
{
    Request request;
    setTelegramInputs(request);
    try
    {
        // Only the confirm timeout is swallowed; another exception from the send ends the run.
        getServicePort().sendRequest(request, DefaultTimeout);
    }
    catch (const kernel::ConfirmTimeoutException&)
    {
        // The device may restart before the confirmation of the restart comes.
    }
    // Reached after a confirmed send and after a confirm timeout alike, so the connection is
    // closed in both cases.
    if (isConnectionOriented())
        closeTransportLayerConnection();
    return true;
}

} // namespace tarvo::services
