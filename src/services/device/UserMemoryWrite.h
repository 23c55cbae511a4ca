#pragma once

#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"

// The response-data check's key is spelt "input.VerifyResponseData_In" here.
#define TARVO_USER_MEMORY_WRITE_KEYS(IN, OUT)                                       \
    TARVO_MEMORY_WRITE_INPUT_KEYS(IN)                                               \
    IN##_SPELLED(VerifyResponseData, bool, true, "input.VerifyResponseData_In")     \
    TARVO_MEMORY_OUTPUT_KEYS(OUT)

namespace tarvo::services {

/// Writes "input.Data" into one device's user memory at the 20-bit "input.Address"
/// (A_UserMemory_Write; in verify mode answered by A_UserMemory_Response, otherwise read back
/// with a UserMemoryRead), with the switches and checks of MemoryWrite. The response-data
/// check is "input.VerifyResponseData_In"; a copied "input.VerifyResponseData" is not read. The
/// area ends by 0x100000, a request has min(n - 4, 15) octets at most, and a bad input is
/// refused with its key text.
class UserMemoryWrite : public MemoryWriteService<UserMemoryWrite, UserMemoryTelegrams, UserMemoryRead>
{
    TARVO_SERVICE_MEMBERS(UserMemoryWrite, MemoryWriteService, TARVO_USER_MEMORY_WRITE_KEYS)
};

TARVO_DEVICE_SERVICE_VIEWS(UserMemoryWrite, TARVO_USER_MEMORY_WRITE_KEYS);

extern template class MemoryWriteService<UserMemoryWrite, UserMemoryTelegrams, UserMemoryRead>;

} // namespace tarvo::services
