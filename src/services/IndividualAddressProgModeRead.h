#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvo::connector {
class Packet;
}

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string WaitTime_In;
    static const std::string IndividualAddresses_Out;

    static constexpr unsigned int DefaultWaitTime = 500;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(IndividualAddressProgModeRead);

    using BroadcastService::run;
    /// Collects for `waitTime` ms.
    void run(unsigned int waitTime);

protected:
    bool runImpl() override;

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

    void setProperties();
    /// Takes a valid A_IndividualAddress_Response (L_Data.ind); drops everything else.
    void onRxPacket(const connector::Packet& packet);

    Responders _responders;
};

/// The inputs of an IndividualAddressProgModeRead.
class IndividualAddressProgModeRead_In : public ServiceView<IndividualAddressProgModeRead>
{
public:
    using ServiceView::ServiceView;

    void setWaitTime(unsigned int ms) { write<Poco::UInt32>(IndividualAddressProgModeRead::WaitTime_In, ms); }
    unsigned int getWaitTime() const { return read<Poco::UInt32>(IndividualAddressProgModeRead::WaitTime_In); }
};

/// The outputs of an IndividualAddressProgModeRead.
class IndividualAddressProgModeRead_Out : public ServiceView<IndividualAddressProgModeRead>
{
public:
    using ServiceView::ServiceView;

    void setIndividualAddresses(const std::vector<std::uint16_t>& addresses)
    {
        write(IndividualAddressProgModeRead::IndividualAddresses_Out, addresses);
    }
    /// The stored list; Poco::BadCastException when the key holds another type.
    std::vector<std::uint16_t> getIndividualAddresses() const
    {
        return read<std::vector<std::uint16_t>>(IndividualAddressProgModeRead::IndividualAddresses_Out);
    }
};

} // namespace tarvo::services
