#pragma once

#include "services/device/ExtendedFunctionPropertyCommand.h"

namespace tarvo::services {

/// Reads the state of a function property of an interface object of one device, the object
/// given by its type and instance (A_FunctionPropertyExt_State_Read), and reports the device's
/// A_FunctionPropertyExt_State_Response as ExtendedFunctionPropertyCommand does.
class ExtendedFunctionPropertyStateRead : public DeviceService
{
    TARVO_EXTENDED_FUNCTION_PROPERTY_SERVICE(ExtendedFunctionPropertyStateRead)
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedFunctionPropertyStateRead, TARVO_EXTENDED_FUNCTION_PROPERTY_KEYS);

} // namespace tarvo::services
