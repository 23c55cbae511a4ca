#include "services/device/MemoryRead.h"

#include "services/device/MemoryExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_MEMORY_READ(MemoryRead, MemoryTelegrams);

} // namespace tarvo::services
