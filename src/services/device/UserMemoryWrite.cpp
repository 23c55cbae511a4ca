#include "services/device/UserMemoryWrite.h"

#include "services/device/MemoryExchange.h"
#include "services/device/UserMemoryRead.h"

namespace tarvo::services {

TARVO_IMPLEMENT_MEMORY_WRITE(UserMemoryWrite, UserMemoryTelegrams, UserMemoryRead);

} // namespace tarvo::services
