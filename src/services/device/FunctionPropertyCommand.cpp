#include "services/device/FunctionPropertyCommand.h"

#include "services/device/FunctionPropertyExchange.h"

namespace tarvo::services {

// A command may carry no data.
TARVO_IMPLEMENT_FUNCTION_PROPERTY_SERVICE(FunctionPropertyCommand, knx::FunctionPropertyCommand_Scaffold<knx::ApplicationRequestTelegram>, true);

} // namespace tarvo::services
