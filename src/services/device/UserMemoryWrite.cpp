#include "services/device/UserMemoryWrite.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(UserMemoryWrite, MemoryWriteService);

} // namespace tarvo::services
