#include "services/device/MemoryWrite.h"

#include "services/device/MemoryExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_MEMORY_WRITE(MemoryWrite, MemoryTelegrams, MemoryRead);

} // namespace tarvo::services
