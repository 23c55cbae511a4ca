#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::connector {
class Packet;
}

namespace tarvo::services {

/// Lists the domain addresses of the devices in programming mode: one A_DomainAddress_Read to
/// every device, then every A_DomainAddress_Response that arrives within "input.WaitTime"
/// becomes one entry of the three outputs, in order of arrival: the answer's 6-byte domain
/// address, its source address and its serial number (the address of a KNX RF item at the
/// start of its additional information, or an empty byte string). The lists are index-aligned;
/// a device that answers twice has two entries, and no answer at all is an empty result.
///
/// Answers that cannot be decoded (a domain address shorter than 6 bytes, additional
/// information shorter than an RF item) are ignored. A negatively confirmed request fails with
/// NegativeConfirmException (8196), a cancellation during the wait with
/// OperationCancelledException (8195); a failed run writes no outputs.
class DomainAddressProgModeRead : public BroadcastService
{
public:
    static const std::string ServiceTypeLabel;
    static const std::string WaitTime_In;
    static const std::string DomainAddresses_Out;
    static const std::string IndividualAddresses_Out;
    static const std::string SerialNumbers_Out;

    static constexpr unsigned int DefaultWaitTime = 500;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DomainAddressProgModeRead);

    using BroadcastService::run;
    /// Collects for waitTime milliseconds.
    void run(unsigned int waitTime);

    /// The receive handler: takes a received A_DomainAddress_Response into the lists of the run.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);

protected:
    bool runImpl() override;

private:
    /// The accepted answers of one run, entry i of each list from the i-th.
    struct Answers
    {
        std::vector<Poco::UInt16> individualAddresses;
        std::vector<std::vector<std::uint8_t>> domainAddresses;
        std::vector<std::vector<std::uint8_t>> serialNumbers;
    };

    /// The answers of the running read under their mutex; a copy of the service starts without.
    struct Collected
    {
        Collected() = default;
        Collected(const Collected&) {}
        Collected& operator=(const Collected&) { return *this; }

        std::mutex mutex;
        Answers answers;
    };

    void setProperties();

    Collected _collected;
};

/// The inputs of a DomainAddressProgModeRead.
class DomainAddressProgModeRead_In : public ServiceView<DomainAddressProgModeRead>
{
public:
    explicit DomainAddressProgModeRead_In(DomainAddressProgModeRead& service) : ServiceView(service) {}

    void setWaitTime(unsigned int ms);
    unsigned int getWaitTime() const;
};

/// The outputs of a DomainAddressProgModeRead.
class DomainAddressProgModeRead_Out : public ServiceView<DomainAddressProgModeRead>
{
public:
    explicit DomainAddressProgModeRead_Out(DomainAddressProgModeRead& service) : ServiceView(service) {}

    void setDomainAddresses(const std::vector<std::vector<std::uint8_t>>& addresses);
    void setIndividualAddresses(const std::vector<Poco::UInt16>& addresses);
    void setSerialNumbers(const std::vector<std::vector<std::uint8_t>>& serialNumbers);
    std::vector<std::vector<std::uint8_t>> getDomainAddresses() const;
    std::vector<Poco::UInt16> getIndividualAddresses() const;
    std::vector<std::vector<std::uint8_t>> getSerialNumbers() const;
};

} // namespace tarvo::services
