#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string SerialNumber_In;
    static const std::string NewIndividualAddress_In;
    static const std::string Validate_In;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberWrite);

    using BroadcastService::run;
    void run(const std::vector<std::uint8_t>& serialNumber, std::uint16_t newAddress, bool validate);

    /// The address a serial-number read of "input.SerialNumber" finds.
    std::uint16_t readIndividualAddress();
    /// 8203 unless readIndividualAddress() gives "input.NewIndividualAddress".
    void validate();

protected:
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of an IndividualAddressSerialNumberWrite.
class IndividualAddressSerialNumberWrite_In : public ServiceView<IndividualAddressSerialNumberWrite>
{
    using Keys = IndividualAddressSerialNumberWrite;

public:
    using ServiceView::ServiceView;

    void setSerialNumber(const ServiceBytes& serialNumber) { write(Keys::SerialNumber_In, serialNumber); }
    /// The stored byte list; Poco::BadCastException for another type.
    ServiceBytes getSerialNumber() const { return read<ServiceBytes>(Keys::SerialNumber_In); }
    void setNewIndividualAddress(std::uint16_t address) { write<Poco::UInt16>(Keys::NewIndividualAddress_In, address); }
    /// Read by extractIndividualAddress: the key may hold an address text.
    std::uint16_t getNewIndividualAddress() const;
    void setValidate(bool on) { write(Keys::Validate_In, on); }
    bool getValidate() const { return read<bool>(Keys::Validate_In); }
};

} // namespace tarvo::services
