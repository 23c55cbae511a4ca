#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <cstdint>
#include <vector>

namespace tarvo::services {

/// Gives the device with a given 6-byte serial number a new 6-byte domain address with one
/// A_DomainAddressSerialNumber_Write, then pauses 500 ms. With "input.Validate" it reads the
/// domain address of that serial number back (a DomainAddressSerialNumberRead made from this
/// service) and fails with WriteDomainAddrFailedException (8204) when it is not the new one; a
/// failure of that read ends the write with the read's exception.
class DomainAddressSerialNumberWrite : public BroadcastService
{
public:
    static const std::string ServiceTypeLabel;
    static const std::string SerialNumber_In;
    static const std::string NewDomainAddress_In;
    static const std::string Validate_In;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberWrite);

    using BroadcastService::run;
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
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of a DomainAddressSerialNumberWrite.
class DomainAddressSerialNumberWrite_In : public ServiceView<DomainAddressSerialNumberWrite>
{
public:
    explicit DomainAddressSerialNumberWrite_In(DomainAddressSerialNumberWrite& service) : ServiceView(service) {}

    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    void setNewDomainAddress(const std::vector<std::uint8_t>& address);
    void setValidate(bool on);
    std::vector<std::uint8_t> getSerialNumber() const;
    std::vector<std::uint8_t> getNewDomainAddress() const;
    bool getValidate() const;
};

} // namespace tarvo::services
