#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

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
class IndividualAddressSerialNumberRead_In : public ServiceView<IndividualAddressSerialNumberRead>
{
    using Keys = IndividualAddressSerialNumberRead;

public:
    using ServiceView::ServiceView;

    void setSerialNumber(const ServiceBytes& serialNumber) { write(Keys::SerialNumber_In, serialNumber); }
    /// The stored byte list; Poco::BadCastException for another type.
    ServiceBytes getSerialNumber() const { return read<ServiceBytes>(Keys::SerialNumber_In); }
};

/// The outputs of an IndividualAddressSerialNumberRead.
class IndividualAddressSerialNumberRead_Out : public ServiceView<IndividualAddressSerialNumberRead>
{
    using Keys = IndividualAddressSerialNumberRead;

public:
    using ServiceView::ServiceView;

    void setIndividualAddress(std::uint16_t address) { write<Poco::UInt16>(Keys::IndividualAddress_Out, address); }
    std::uint16_t getIndividualAddress() const { return read<Poco::UInt16>(Keys::IndividualAddress_Out); }
    void setSerialNumber(const ServiceBytes& serialNumber) { write(Keys::SerialNumber_Out, serialNumber); }
    /// The stored byte list; Poco::BadCastException for another type.
    ServiceBytes getSerialNumber() const { return read<ServiceBytes>(Keys::SerialNumber_Out); }
};

} // namespace tarvo::services
