#include "services/device/ExtendedFunctionPropertyCommand.h"

#include "frame/knx/FunctionPropertyExtCommand.h"
#include "services/device/ExtendedFunctionPropertyExchange.h"

namespace tarvo::services {

// Too much data is refused with the limits in the text.
TARVO_IMPLEMENT_EXTENDED_FUNCTION_PROPERTY_SERVICE(ExtendedFunctionPropertyCommand,
                                                   frame::knx::FunctionPropertyExtCommand, true);

} // namespace tarvo::services
