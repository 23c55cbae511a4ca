#include "services/device/MemoryRead.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryRead, MemoryReadService);

} // namespace tarvo::services
