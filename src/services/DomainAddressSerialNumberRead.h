#pragma once

#include "services/BroadcastService.h"
#include "services/ByteStringInput.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

// Sent as a system broadcast by default.
#define TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_READ_KEYS(IN, OUT)                              \
    IN##_INHERITED(SystemBroadcast, bool, true)                                            \
    IN(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes())   \
    OUT(IndividualAddress, Poco::UInt16, 0)                                                \
    OUT(DomainAddress, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes()) \
    OUT(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes())

namespace tarvo::services {

/// Reads the domain address of the device with a given 6-byte serial number: one
/// A_DomainAddressSerialNumber_Read to every device, then the first
/// A_DomainAddressSerialNumber_Response within "input.timeout" that carries that serial number
/// (answers of other devices are passed over). Its source address, domain address and serial
/// number become the outputs. No such answer fails with ResponseTimeoutException, or
/// NegativeConfirmException after a negatively confirmed request (both 8196).
class DomainAddressSerialNumberRead : public BroadcastService
{
    TARVO_SERVICE(DomainAddressSerialNumberRead, BroadcastService, TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_READ_KEYS)

    void run(const std::vector<std::uint8_t>& serialNumber);

protected:
    /// "input.SerialNumber" of exactly 6 bytes (8197 otherwise).
    void validateInputsImpl() override;
};

TARVO_SERVICE_VIEWS(DomainAddressSerialNumberRead, TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_READ_KEYS,
                    ::tarvo::services::ServiceView);

} // namespace tarvo::services
