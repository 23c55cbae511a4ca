#pragma once

#include "services/device/DeviceServiceShape.h"

// The target has no default: "input.IndividualAddress" is written with 0.
#define TARVO_EXTENDED_MEMORY_READ_KEYS(IN, OUT) \
    IN(IndividualAddress, Poco::UInt16, 0)       \
    IN(Address, Poco::UInt32, 0)                 \
    IN(Number, Poco::UInt8, 0)                   \
    OUT(ReturnCode, Poco::UInt8, 0)              \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

namespace tarvo::services {

/// Reads "input.Number" octets of one device's memory from the 24-bit "input.Address" through
/// the extended memory services (A_MemoryExtended_Read, answered by
/// A_MemoryExtended_ReadResponse for that address from that device). The answer's return code
/// and octets are the outputs; a negative return code (0x60 and above) then ends the run with
/// its negative-response exception (8353 to 8366 for 0xF1 to 0xFE, 8206 otherwise). The area
/// ends by 0x1000000; a request has min(n - 5, 255) octets at most. A bad input is refused with
/// its key text.
class ExtendedMemoryRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(ExtendedMemoryRead, TARVO_EXTENDED_MEMORY_READ_KEYS)

    void run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt8 number);

    /// The most octets one request asks for at an available APDU length n (0 when n is too short).
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedMemoryRead, TARVO_EXTENDED_MEMORY_READ_KEYS);

} // namespace tarvo::services
