#pragma once

#include "services/BroadcastService.h"
#include "services/ByteStringInput.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

#define TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_READ_KEYS(IN, OUT)                        \
    IN(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes()) \
    OUT(IndividualAddress, Poco::UInt16, 0)                                              \
    OUT(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes())

namespace tarvo::services {

/// Finds the individual address of the device with a serial number: broadcasts
/// A_IndividualAddressSerialNumber_Read with "input.SerialNumber" (exactly 6 bytes, else 8197)
/// and takes the first A_IndividualAddressSerialNumber_Response that carries that serial
/// number, from any source, within "input.timeout"; answers about other serial numbers are
/// passed over. "output.IndividualAddress" is the answer's source, "output.SerialNumber" its
/// serial number. Without such an answer the run fails with ResponseTimeoutException (8196),
/// or NegativeConfirmException (8196) when the request was also negatively confirmed.
class IndividualAddressSerialNumberRead : public BroadcastService
{
    TARVO_SERVICE(IndividualAddressSerialNumberRead, BroadcastService, TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_READ_KEYS)

    void run(const std::vector<std::uint8_t>& serialNumber);

protected:
    /// The base's checks, then "input.SerialNumber" of 6 bytes (8197).
    void validateInputsImpl() override;
};

TARVO_SERVICE_VIEWS(IndividualAddressSerialNumberRead, TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_READ_KEYS,
                    ::tarvo::services::ServiceView);

} // namespace tarvo::services
