#pragma once

#include "services/BroadcastService.h"

#include <cstdint>
#include <vector>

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string SerialNumber_In;
    static const std::string IndividualAddress_Out;
    static const std::string SerialNumber_Out;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberRead);

    using BroadcastService::run;
    void run(const std::vector<std::uint8_t>& serialNumber);

protected:
    /// The base's checks, then "input.SerialNumber" of 6 bytes (8197).
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of an IndividualAddressSerialNumberRead.
class IndividualAddressSerialNumberRead_In
{
public:
    explicit IndividualAddressSerialNumberRead_In(IndividualAddressSerialNumberRead& service);

    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    /// The stored byte list; Poco::BadCastException for another type.
    std::vector<std::uint8_t> getSerialNumber() const;

private:
    IndividualAddressSerialNumberRead& _service;
};

/// The outputs of an IndividualAddressSerialNumberRead.
class IndividualAddressSerialNumberRead_Out
{
public:
    explicit IndividualAddressSerialNumberRead_Out(IndividualAddressSerialNumberRead& service);

    void setIndividualAddress(std::uint16_t address);
    std::uint16_t getIndividualAddress() const;
    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    /// The stored byte list; Poco::BadCastException for another type.
    std::vector<std::uint8_t> getSerialNumber() const;

private:
    IndividualAddressSerialNumberRead& _service;
};

} // namespace tarvo::services
