#pragma once

#include "services/BroadcastService.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::connector {
class Packet;
}

// Sent as a system broadcast by default.
#define TARVO_DOMAIN_ADDRESS_PROG_MODE_READ_KEYS(IN, OUT)                                                  \
    IN##_INHERITED(SystemBroadcast, bool, true)                                                            \
    IN(WaitTime, Poco::UInt32, DefaultWaitTime)                                                            \
    OUT(DomainAddresses, std::vector<std::vector<std::uint8_t>>, std::vector<std::vector<std::uint8_t>>{}) \
    OUT(IndividualAddresses, std::vector<Poco::UInt16>, std::vector<Poco::UInt16>{})                       \
    OUT(SerialNumbers, std::vector<std::vector<std::uint8_t>>, std::vector<std::vector<std::uint8_t>>{})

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
    TARVO_SERVICE(DomainAddressProgModeRead, BroadcastService, TARVO_DOMAIN_ADDRESS_PROG_MODE_READ_KEYS)

    static constexpr unsigned int DefaultWaitTime = 500;

    /// Collects for waitTime milliseconds.
    void run(unsigned int waitTime);

    /// The receive handler: takes a received A_DomainAddress_Response into the lists of the run.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);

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

    Collected _collected;
};

TARVO_SERVICE_VIEWS(DomainAddressProgModeRead, TARVO_DOMAIN_ADDRESS_PROG_MODE_READ_KEYS,
                    ::tarvo::services::ServiceView);

} // namespace tarvo::services
