#include "services/device/UserMemoryRead.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(UserMemoryRead, MemoryReadService);

} // namespace tarvo::services
