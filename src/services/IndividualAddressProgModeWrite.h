#pragma once

#include "services/BroadcastService.h"
#include "services/DeviceService.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

#define TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_WRITE_KEYS(IN, OUT)                                                   \
    IN##_ADDRESS(NewIndividualAddress, Poco::UInt16, ::tarvo::services::DeviceService::DefaultIndividualAddress) \
    IN(CheckIsAddressFree, bool, true)                                                                           \
    IN(CheckOnlyOneDeviceInProgMode, bool, true)                                                                 \
    IN(ValidateWriting, bool, true)                                                                              \
    IN(WaitTime, Poco::UInt32, ::tarvo::services::IndividualAddressProgModeRead::DefaultWaitTime)

namespace tarvo::services {

/// Gives the device in programming mode a new individual address with A_IndividualAddress_Write.
/// In this order, the first failure ending the run:
/// 1. with "input.CheckIsAddressFree", the address-free test on the new address
///    (IndividualAddressAlreadyUsedException, 8209, when a device uses it);
/// 2. with "input.CheckOnlyOneDeviceInProgMode", a programming-mode read that must be answered
///    exactly once (NoDeviceInProgModeException 8201, MoreDevicesInProgModeException 8202);
///    answers are counted, not distinct addresses;
/// 3. the write, then the 500 ms pause;
/// 4. with "input.ValidateWriting", a programming-mode read that must list the new address
///    (WriteIndAddrFailedException, 8203); other answers beside it do not matter.
/// The checks run as services made from this one, so its inputs (broadcast flag, time-out, hop
/// count, "input.WaitTime") apply to them. A new address 0 fails validation (8197).
class IndividualAddressProgModeWrite : public BroadcastService
{
    TARVO_SERVICE(IndividualAddressProgModeWrite, BroadcastService, TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_WRITE_KEYS)

    void run(std::uint16_t newAddress, bool checkIsAddressFree, bool checkOnlyOneDeviceInProgMode,
             bool validateWriting, unsigned int waitTime);

    // The steps of the run.

    /// 8209 when the address-free test finds `address` in use; its own errors pass.
    void checkIsIndividualAddressFree(std::uint16_t address);
    /// The answers of a programming-mode read made from this service.
    void readIndividualAddresses(std::vector<std::uint16_t>& addresses);
    /// 8201 without an answer, 8202 with more than one.
    void checkOnlyOneDeviceInProgMode();
    void writeIndividualAddress();
    /// 8203 when the new address does not answer in programming mode.
    void validateWriting();

protected:
    /// The base's checks, then "input.NewIndividualAddress" not 0 (8197).
    void validateInputsImpl() override;
};

TARVO_SERVICE_INPUT_VIEW(IndividualAddressProgModeWrite, TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_WRITE_KEYS,
                         ::tarvo::services::ServiceView);

} // namespace tarvo::services
