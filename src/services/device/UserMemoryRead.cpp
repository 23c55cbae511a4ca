#include "services/device/UserMemoryRead.h"

#include "services/device/MemoryExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_MEMORY_READ(UserMemoryRead, UserMemoryTelegrams);

} // namespace tarvo::services
