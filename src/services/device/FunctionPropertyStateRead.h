#pragma once

#include "services/device/FunctionPropertyCommand.h"

namespace tarvo::services {

/// Reads the state of a function property of an interface object of one device
/// (A_FunctionPropertyState_Read) with at least one data octet, and reports the device's
/// A_FunctionPropertyState_Response as FunctionPropertyCommand does.
class FunctionPropertyStateRead : public DeviceService
{
    TARVO_FUNCTION_PROPERTY_SERVICE(FunctionPropertyStateRead)
};

TARVO_DEVICE_SERVICE_VIEWS(FunctionPropertyStateRead, TARVO_FUNCTION_PROPERTY_KEYS);

} // namespace tarvo::services
