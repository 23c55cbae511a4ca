#include "services/device/FunctionPropertyStateRead.h"

#include "services/device/FunctionPropertyExchange.h"

namespace tarvo::services {

// A state read carries at least one data octet.
TARVO_IMPLEMENT_FUNCTION_PROPERTY_SERVICE(FunctionPropertyStateRead, knx::FunctionPropertyState_Read_Scaffold<knx::ApplicationRequestTelegram>, false);

} // namespace tarvo::services
