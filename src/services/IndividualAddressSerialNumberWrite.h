#pragma once

#include "services/BroadcastService.h"
#include "services/ByteStringInput.h"
#include "services/DeviceService.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

#define TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_WRITE_KEYS(IN, OUT)                                               \
    IN(SerialNumber, ::tarvo::services::ServiceBytes, ::tarvo::services::sixZeroBytes())                         \
    IN##_ADDRESS(NewIndividualAddress, Poco::UInt16, ::tarvo::services::DeviceService::DefaultIndividualAddress) \
    IN(Validate, bool, true)

namespace tarvo::services {

/// Gives the device with a serial number a new individual address: broadcasts
/// A_IndividualAddressSerialNumber_Write with "input.SerialNumber" and
/// "input.NewIndividualAddress", pauses 500 ms and, with "input.Validate", reads the address
/// back with an IndividualAddressSerialNumberRead made from this service
/// (WriteIndAddrFailedException, 8203, when it differs; the read's own errors pass). No answer is
/// awaited for the write itself. Validation: the serial number first (6 bytes), then the new
/// address (not 0), each 8197.
class IndividualAddressSerialNumberWrite : public BroadcastService
{
    TARVO_SERVICE(IndividualAddressSerialNumberWrite, BroadcastService,
                  TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_WRITE_KEYS)

    void run(const std::vector<std::uint8_t>& serialNumber, std::uint16_t newAddress, bool validate);

    /// The address a serial-number read of "input.SerialNumber" finds.
    std::uint16_t readIndividualAddress();
    /// 8203 unless readIndividualAddress() gives "input.NewIndividualAddress".
    void validate();

protected:
    void validateInputsImpl() override;
};

TARVO_SERVICE_INPUT_VIEW(IndividualAddressSerialNumberWrite, TARVO_INDIVIDUAL_ADDRESS_SERIAL_NUMBER_WRITE_KEYS,
                         ::tarvo::services::ServiceView);

} // namespace tarvo::services
