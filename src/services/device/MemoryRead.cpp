/*
 * Instantiates the shared read base for MemoryRead and defines its constructors.
 */
#include "services/device/MemoryRead.h"

namespace tarvo::services {

template class MemoryReadService<MemoryRead, MemoryTelegrams>;

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryRead, MemoryReadService);

} // namespace tarvo::services
