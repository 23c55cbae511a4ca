/*
 * Instantiates the write template for user memory, with UserMemoryRead as its reader.
 */
#include "services/device/UserMemoryWrite.h"

namespace tarvo::services {

template class MemoryWriteService<UserMemoryWrite, UserMemoryTelegrams, UserMemoryRead>;

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(UserMemoryWrite, MemoryWriteService);

} // namespace tarvo::services
