/*
 * Instantiates the shared write base for MemoryWrite, with MemoryRead for the read-back.
 */
#include "services/device/MemoryWrite.h"

namespace tarvo::services {

template class MemoryWriteService<MemoryWrite, MemoryTelegrams, MemoryRead>;

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryWrite, MemoryWriteService);

} // namespace tarvo::services
