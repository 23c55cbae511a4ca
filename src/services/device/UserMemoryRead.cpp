/*
 * Instantiates the read template for user memory, matching the header's extern declaration.
 */
#include "services/device/UserMemoryRead.h"

namespace tarvo::services {

template class MemoryReadService<UserMemoryRead, UserMemoryTelegrams>;

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(UserMemoryRead, MemoryReadService);

} // namespace tarvo::services
