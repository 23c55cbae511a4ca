#pragma once

#include "services/device/DeviceServiceShape.h"
#include "services/device/MemoryReadService.h"
#include "services/device/MemoryTelegrams.h"

// The outputs of the memory and user memory services: what the device answered.
#define TARVO_MEMORY_OUTPUT_KEYS(OUT) \
    OUT(Address, Poco::UInt32, 0)     \
    OUT(Number, Poco::UInt8, 0)       \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

// The keys of the memory and user memory reads.
#define TARVO_MEMORY_READ_KEYS(IN, OUT) \
    IN(Address, Poco::UInt32, 0)        \
    IN(Number, Poco::UInt8, 1)          \
    TARVO_MEMORY_OUTPUT_KEYS(OUT)

namespace tarvo::services {

/// Reads "input.Number" octets of one device's memory from "input.Address" (A_Memory_Read,
/// answered by A_Memory_Response from that device; the count travels in the APCI). The
/// answer's address, count and octets are the outputs; then a count of 0 is the device's
/// refusal (NegativeResponseException, 8206, " (e.g. Memory access denied)"), and another
/// address or count than asked a DeviceErrorException (8198, "Address mismatch", "Number
/// mismatch"). The number of octets that came is not compared with the count. The area ends by
/// 0x10000; a request has min(n - 3, 63) octets at most.
class MemoryRead : public MemoryReadService<MemoryRead, MemoryTelegrams>
{
    TARVO_SERVICE_MEMBERS(MemoryRead, MemoryReadService, TARVO_MEMORY_READ_KEYS)
};

TARVO_DEVICE_SERVICE_VIEWS(MemoryRead, TARVO_MEMORY_READ_KEYS);

extern template class MemoryReadService<MemoryRead, MemoryTelegrams>;

} // namespace tarvo::services
