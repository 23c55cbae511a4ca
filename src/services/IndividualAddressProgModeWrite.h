#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstdint>
#include <vector>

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string NewIndividualAddress_In;
    static const std::string CheckIsAddressFree_In;
    static const std::string CheckOnlyOneDeviceInProgMode_In;
    static const std::string ValidateWriting_In;
    static const std::string WaitTime_In;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(IndividualAddressProgModeWrite);

    using BroadcastService::run;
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
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of an IndividualAddressProgModeWrite.
class IndividualAddressProgModeWrite_In : public ServiceView<IndividualAddressProgModeWrite>
{
    using Keys = IndividualAddressProgModeWrite;

public:
    using ServiceView::ServiceView;

    void setNewIndividualAddress(std::uint16_t address) { write<Poco::UInt16>(Keys::NewIndividualAddress_In, address); }
    /// Read by extractIndividualAddress: the key may hold an address text.
    std::uint16_t getNewIndividualAddress() const;
    void setCheckIsAddressFree(bool on) { write(Keys::CheckIsAddressFree_In, on); }
    bool getCheckIsAddressFree() const { return read<bool>(Keys::CheckIsAddressFree_In); }
    void setCheckOnlyOneDeviceInProgMode(bool on) { write(Keys::CheckOnlyOneDeviceInProgMode_In, on); }
    bool getCheckOnlyOneDeviceInProgMode() const { return read<bool>(Keys::CheckOnlyOneDeviceInProgMode_In); }
    void setValidateWriting(bool on) { write(Keys::ValidateWriting_In, on); }
    bool getValidateWriting() const { return read<bool>(Keys::ValidateWriting_In); }
    void setWaitTime(unsigned int ms) { write<Poco::UInt32>(Keys::WaitTime_In, ms); }
    unsigned int getWaitTime() const { return read<Poco::UInt32>(Keys::WaitTime_In); }
};

} // namespace tarvo::services
