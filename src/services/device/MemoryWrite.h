#pragma once

#include "services/device/MemoryRead.h"
#include "services/device/MemoryTelegrams.h"
#include "services/device/MemoryWriteService.h"

// The inputs that the memory, user memory and memory block writes share: what to write, and
// how the write is verified.
#define TARVO_MEMORY_WRITE_INPUT_KEYS(IN)                                         \
    IN(Address, Poco::UInt32, 0)                                                  \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{0}) \
    IN(VerifyPrincipleWritting, bool, true)                                       \
    IN(DeviceSupportsVerifyMode, bool, false)

#define TARVO_MEMORY_WRITE_KEYS(IN, OUT)   \
    TARVO_MEMORY_WRITE_INPUT_KEYS(IN)      \
    IN(VerifyResponseData, bool, true)     \
    TARVO_MEMORY_OUTPUT_KEYS(OUT)

namespace tarvo::services {

/// Writes "input.Data" into one device's memory at "input.Address" (A_Memory_Write). With
/// "input.DeviceSupportsVerifyMode" the device answers the write with A_Memory_Response of the
/// written area, which gives the outputs (a count of 0 there is its refusal, 8206); otherwise
/// the write is sent without awaiting an answer. With "input.VerifyPrincipleWritting" (the
/// default) the outputs, read back with a MemoryRead when the device has no verify mode, must
/// hold a count other than 0 (8206, " (e.g. Memory access denied)") and the written address
/// ("Address mismatch", 8198); with "input.VerifyResponseData" also the written count ("Number
/// mismatch, get: <got> expected: <size>") and octets ("Data mismatch, get: .. expected: ..").
/// The area ends by 0x10000; a request has min(n - 3, 63) octets at most.
///
/// | verify mode | verify principle | telegrams                      | outputs        | checks        |
/// | off         | off              | A_Memory_Write                 | not written    | none          |
/// | off         | on               | write, A_Memory_Read, response | the read-back  | as above      |
/// | on          | off              | write, A_Memory_Response       | the answer     | count 0 only  |
/// | on          | on               | write, A_Memory_Response       | the answer     | as above      |
class MemoryWrite : public MemoryWriteService<MemoryWrite, MemoryTelegrams, MemoryRead>
{
    TARVO_SERVICE_MEMBERS(MemoryWrite, MemoryWriteService, TARVO_MEMORY_WRITE_KEYS)
};

TARVO_DEVICE_SERVICE_VIEWS(MemoryWrite, TARVO_MEMORY_WRITE_KEYS);

extern template class MemoryWriteService<MemoryWrite, MemoryTelegrams, MemoryRead>;

} // namespace tarvo::services
