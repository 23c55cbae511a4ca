#pragma once

#include "services/device/DeviceServiceShape.h"

// The target has no default: "input.IndividualAddress" is written with 0. No run writes
// "output.Crc".
#define TARVO_EXTENDED_MEMORY_WRITE_KEYS(IN, OUT)                                \
    IN(IndividualAddress, Poco::UInt16, 0)                                       \
    IN(Address, Poco::UInt32, 0)                                                 \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{}) \
    OUT(ReturnCode, Poco::UInt8, 0)                                              \
    OUT(Crc, Poco::UInt16, 0)

namespace tarvo::services {

/// Writes "input.Data" into one device's memory at the 24-bit "input.Address" through the
/// extended memory services (A_MemoryExtended_Write, answered by
/// A_MemoryExtended_WriteResponse for that address from that device). The answer's return
/// code is the output; a negative one ends the run as in ExtendedMemoryRead. The area ends by
/// 0x1000000; a request has min(n - 5, 250) octets at most. A bad input is refused with its key
/// text.
class ExtendedMemoryWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(ExtendedMemoryWrite, TARVO_EXTENDED_MEMORY_WRITE_KEYS)

    void run(unsigned short individualAddress, Poco::UInt32 address, const ServiceBytes& data);

    /// The most octets one request carries at an available APDU length n (0 when n is too short).
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedMemoryWrite, TARVO_EXTENDED_MEMORY_WRITE_KEYS);

} // namespace tarvo::services
