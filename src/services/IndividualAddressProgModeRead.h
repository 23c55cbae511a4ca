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

#define TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_READ_KEYS(IN, OUT) \
    IN(WaitTime, Poco::UInt32, DefaultWaitTime)               \
    OUT(IndividualAddresses, std::vector<Poco::UInt16>, std::vector<Poco::UInt16>{})

namespace tarvo::services {

/// Finds the devices in programming mode: broadcasts A_IndividualAddress_Read and collects the
/// source addresses of the A_IndividualAddress_Response answers for "input.WaitTime" ms, in
/// order of arrival, into "output.IndividualAddresses". A device that answers twice is listed
/// twice. The wait is not ended early by answers; a cancellation ends it (8195) without
/// writing the output. A negatively confirmed request fails with NegativeConfirmException
/// (8196): nothing reached the bus.
///
/// The answers are taken by a handler on the service port's connector for the length of the
/// wait (CollectingBroadcast); it runs on that connector's notification worker, and the list it
/// fills is guarded by the service's own mutex.
class IndividualAddressProgModeRead : public BroadcastService
{
    TARVO_SERVICE(IndividualAddressProgModeRead, BroadcastService, TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_READ_KEYS)

    static constexpr unsigned int DefaultWaitTime = 500;

    /// Collects for `waitTime` ms.
    void run(unsigned int waitTime);

    /// The receive handler: takes a valid A_IndividualAddress_Response (L_Data.ind) into the
    /// answers of the run; drops everything else.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);

private:
    /// The addresses of the answers so far. A copy of the service starts with an empty list.
    class Responders
    {
    public:
        Responders() = default;
        Responders(const Responders&) {}
        Responders& operator=(const Responders&) { return *this; }

        void clear();
        void add(std::uint16_t address);
        std::vector<std::uint16_t> get() const;

    private:
        mutable std::mutex _mutex;
        std::vector<std::uint16_t> _addresses;
    };

    Responders _responders;
};

TARVO_SERVICE_VIEWS(IndividualAddressProgModeRead, TARVO_INDIVIDUAL_ADDRESS_PROG_MODE_READ_KEYS,
                    ::tarvo::services::ServiceView);

} // namespace tarvo::services
