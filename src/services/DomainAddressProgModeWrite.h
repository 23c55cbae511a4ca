#pragma once

#include "services/BroadcastService.h"
#include "services/ByteStringInput.h"
#include "services/DomainAddressProgModeRead.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

// Sent as a system broadcast by default.
#define TARVO_DOMAIN_ADDRESS_PROG_MODE_WRITE_KEYS(IN, OUT) \
    IN##_INHERITED(SystemBroadcast, bool, true)            \
    IN(NewDomainAddress, ::tarvo::services::ServiceBytes,  \
       ::tarvo::services::sixZeroBytes())                  \
    IN(CheckOnlyOneDeviceInProgMode, bool, true)           \
    IN(ValidateWriting, bool, true)                        \
    IN(WaitTime, Poco::UInt32, ::tarvo::services::DomainAddressProgModeRead::DefaultWaitTime)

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
    TARVO_SERVICE(DomainAddressProgModeWrite, BroadcastService, TARVO_DOMAIN_ADDRESS_PROG_MODE_WRITE_KEYS)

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
};

TARVO_SERVICE_INPUT_VIEW(DomainAddressProgModeWrite, TARVO_DOMAIN_ADDRESS_PROG_MODE_WRITE_KEYS,
                         ::tarvo::services::ServiceView);

} // namespace tarvo::services
