#include "services/device/MemoryWrite.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryWrite, MemoryWriteService);

} // namespace tarvo::services
