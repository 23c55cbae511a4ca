#pragma once

#include "services/device/DeviceServiceShape.h"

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

// The members of the memory and user memory reads (they differ only in their telegrams and
// their address space).
#define TARVO_MEMORY_READ_SERVICE(CLS)                                                                  \
    TARVO_DEVICE_SERVICE(CLS, TARVO_MEMORY_READ_KEYS)                                                   \
                                                                                                        \
    void run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt8 number);               \
                                                                                                        \
    /** The most octets one request asks for at an available APDU length n (0 when n is too short). */ \
    static unsigned int getPossibileMaxNumber(unsigned int n);                                          \
                                                                                                        \
protected:                                                                                              \
    /** The area (address and count) within the space, 1 to getPossibileMaxNumber octets. */          \
    void validateInputsImpl() override;

namespace tarvo::services {

/// Reads "input.Number" octets of one device's memory from "input.Address" (A_Memory_Read,
/// answered by A_Memory_Response from that device; the count travels in the APCI). The
/// answer's address, count and octets are the outputs; then a count of 0 is the device's
/// refusal (NegativeResponseException, 8206, " (e.g. Memory access denied)"), and another
/// address or count than asked a DeviceErrorException (8198, "Address mismatch", "Number
/// mismatch"). The number of octets that came is not compared with the count. The area ends by
/// 0x10000; a request has min(n - 3, 63) octets at most.
class MemoryRead : public DeviceService
{
    TARVO_MEMORY_READ_SERVICE(MemoryRead)
};

TARVO_DEVICE_SERVICE_VIEWS(MemoryRead, TARVO_MEMORY_READ_KEYS);

} // namespace tarvo::services
