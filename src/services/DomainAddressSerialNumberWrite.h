#pragma once

#include "services/BroadcastService.h"
#include "services/ByteStringInput.h"
#include "services/ServiceKeys.h"

#include <cstdint>
#include <vector>

// Sent as a system broadcast by default.
#define TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_WRITE_KEYS(IN, OUT)                               \
    IN##_INHERITED(SystemBroadcast, bool, true)                                              \
    IN(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes())     \
    IN(NewDomainAddress, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes()) \
    IN(Validate, bool, true)

namespace tarvo::services {

/// Gives the device with a given 6-byte serial number a new 6-byte domain address with one
/// A_DomainAddressSerialNumber_Write, then pauses 500 ms. With "input.Validate" it reads the
/// domain address of that serial number back (a DomainAddressSerialNumberRead made from this
/// service) and fails with WriteDomainAddrFailedException (8204) when it is not the new one; a
/// failure of that read ends the write with the read's exception.
class DomainAddressSerialNumberWrite : public BroadcastService
{
    TARVO_SERVICE(DomainAddressSerialNumberWrite, BroadcastService, TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_WRITE_KEYS)

    void run(const std::vector<std::uint8_t>& serialNumber, const std::vector<std::uint8_t>& newDomainAddress,
             bool validate);

    // The steps of the read-back.

    /// The domain address the device of "input.SerialNumber" reports.
    void readDomainAddress(std::vector<std::uint8_t>& address);
    void validate();

protected:
    /// "input.SerialNumber", then "input.NewDomainAddress", each of exactly 6 bytes (8197
    /// naming the first that is not).
    void validateInputsImpl() override;
};

TARVO_SERVICE_INPUT_VIEW(DomainAddressSerialNumberWrite, TARVO_DOMAIN_ADDRESS_SERIAL_NUMBER_WRITE_KEYS,
                         ::tarvo::services::ServiceView);

} // namespace tarvo::services
