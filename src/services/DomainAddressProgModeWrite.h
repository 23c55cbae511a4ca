#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <cstdint>
#include <vector>

namespace tarvo::services {

/// Gives the device in programming mode a new 6-byte domain address with one
/// A_DomainAddress_Write, then pauses 500 ms. With "input.CheckOnlyOneDeviceInProgMode" it
/// first reads the domain addresses of the devices in programming mode and writes only when
/// exactly one answers (NoDeviceInProgModeException 8201, MoreDevicesInProgModeException 8202);
/// with "input.ValidateWriting" it reads them again afterwards and requires the new address
/// among the answers (WriteDomainAddrFailedException 8204). Both reads are
/// DomainAddressProgModeRead runs made from this service, each waiting "input.WaitTime".
class DomainAddressProgModeWrite : public BroadcastService
{
public:
    static const std::string ServiceTypeLabel;
    static const std::string NewDomainAddress_In;
    static const std::string CheckOnlyOneDeviceInProgMode_In;
    static const std::string ValidateWriting_In;
    static const std::string WaitTime_In;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DomainAddressProgModeWrite);

    using BroadcastService::run;
    void run(const std::vector<std::uint8_t>& newDomainAddress, bool checkOnlyOneDeviceInProgMode,
             bool validateWriting, unsigned int waitTime);

    // The steps of a run.

    /// The domain addresses the devices in programming mode report.
    void readDomainAddresses(std::vector<std::vector<std::uint8_t>>& addresses);
    void checkOnlyOneDeviceInProgMode();
    void writeDomainAddress();
    void validateWriting();

protected:
    /// "input.NewDomainAddress" of exactly 6 bytes (8197 otherwise).
    void validateInputsImpl() override;
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of a DomainAddressProgModeWrite.
class DomainAddressProgModeWrite_In : public ServiceView<DomainAddressProgModeWrite>
{
public:
    explicit DomainAddressProgModeWrite_In(DomainAddressProgModeWrite& service) : ServiceView(service) {}

    void setNewDomainAddress(const std::vector<std::uint8_t>& address);
    void setCheckOnlyOneDeviceInProgMode(bool on);
    void setValidateWriting(bool on);
    void setWaitTime(unsigned int ms);
    std::vector<std::uint8_t> getNewDomainAddress() const;
    bool getCheckOnlyOneDeviceInProgMode() const;
    bool getValidateWriting() const;
    unsigned int getWaitTime() const;
};

} // namespace tarvo::services
