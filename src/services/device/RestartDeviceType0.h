#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_RESTART_DEVICE_TYPE0_KEYS(IN, OUT)

namespace tarvo::services {

/// The basic restart of one device (A_Restart, restart type 0): sent without awaiting an
/// answer, then, connection-oriented, the transport connection is closed with T_Disconnect. A
/// restart that the kernel does not see confirmed in time (kernel::ConfirmTimeoutException) is
/// no failure, nor the disconnection that ends the T_Disconnect: a restarting device may drop
/// either.
class RestartDeviceType0 : public DeviceService
{
    TARVO_DEVICE_SERVICE(RestartDeviceType0, TARVO_RESTART_DEVICE_TYPE0_KEYS)

    void run(unsigned short individualAddress);
};

TARVO_DEVICE_SERVICE_INPUT_VIEW(RestartDeviceType0, TARVO_RESTART_DEVICE_TYPE0_KEYS);

} // namespace tarvo::services
