#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <cstdint>
#include <vector>

namespace tarvo::services {

/// Reads the domain address of the device with a given 6-byte serial number: one
/// A_DomainAddressSerialNumber_Read to every device, then the first
/// A_DomainAddressSerialNumber_Response within "input.timeout" that carries that serial number
/// (answers of other devices are passed over). Its source address, domain address and serial
/// number become the outputs. No such answer fails with ResponseTimeoutException, or
/// NegativeConfirmException after a negatively confirmed request (both 8196).
class DomainAddressSerialNumberRead : public BroadcastService
{
public:
    static const std::string ServiceTypeLabel;
    static const std::string SerialNumber_In;
    static const std::string IndividualAddress_Out;
    static const std::string DomainAddress_Out;
    static const std::string SerialNumber_Out;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberRead);

    using BroadcastService::run;
    void run(const std::vector<std::uint8_t>& serialNumber);

protected:
    /// "input.SerialNumber" of exactly 6 bytes (8197 otherwise).
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of a DomainAddressSerialNumberRead.
class DomainAddressSerialNumberRead_In : public ServiceView<DomainAddressSerialNumberRead>
{
public:
    explicit DomainAddressSerialNumberRead_In(DomainAddressSerialNumberRead& service) : ServiceView(service) {}

    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    std::vector<std::uint8_t> getSerialNumber() const;
};

/// The outputs of a DomainAddressSerialNumberRead.
class DomainAddressSerialNumberRead_Out : public ServiceView<DomainAddressSerialNumberRead>
{
public:
    explicit DomainAddressSerialNumberRead_Out(DomainAddressSerialNumberRead& service) : ServiceView(service) {}

    void setIndividualAddress(std::uint16_t address);
    void setDomainAddress(const std::vector<std::uint8_t>& address);
    void setSerialNumber(const std::vector<std::uint8_t>& serialNumber);
    std::uint16_t getIndividualAddress() const;
    std::vector<std::uint8_t> getDomainAddress() const;
    std::vector<std::uint8_t> getSerialNumber() const;
};

} // namespace tarvo::services
