#include "services/device/ExtendedFunctionPropertyStateRead.h"

#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "services/device/ExtendedFunctionPropertyExchange.h"

namespace tarvo::services {

// Too much data is refused with the key text alone.
TARVO_IMPLEMENT_EXTENDED_FUNCTION_PROPERTY_SERVICE(ExtendedFunctionPropertyStateRead,
                                                   frame::knx::FunctionPropertyExtStateRead, false);

} // namespace tarvo::services
