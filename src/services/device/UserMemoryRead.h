#pragma once

#include "services/device/MemoryRead.h"

namespace tarvo::services {

/// Reads "input.Number" octets of one device's user memory from the 20-bit "input.Address"
/// (A_UserMemory_Read, answered by A_UserMemory_Response from that device). Outputs and checks
/// are those of MemoryRead; the area ends by 0x100000, a request has min(n - 4, 15) octets at
/// most, and a bad input is refused with its key text.
class UserMemoryRead : public MemoryReadService<UserMemoryRead, UserMemoryTelegrams>
{
    TARVO_SERVICE_MEMBERS(UserMemoryRead, MemoryReadService, TARVO_MEMORY_READ_KEYS)
};

TARVO_DEVICE_SERVICE_VIEWS(UserMemoryRead, TARVO_MEMORY_READ_KEYS);

extern template class MemoryReadService<UserMemoryRead, UserMemoryTelegrams>;

} // namespace tarvo::services
