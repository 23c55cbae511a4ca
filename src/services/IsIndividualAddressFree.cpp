#include "services/IsIndividualAddressFree.h"

#include "kernel/core/KernelException.h"
#include "knx/AddressFormatter.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicesException.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.services.IsIndividualAddressFree");
    return instance;
}

/// How the descriptor read ended: nullptr for a success, else its error.
using Ending = const Poco::Exception*;

bool succeeded(Ending ending)
{
    return ending == nullptr;
}

template <typename E>
bool endedWith(Ending ending)
{
    return dynamic_cast<const E*>(ending) != nullptr;
}

/// What the end of the descriptor read says about the address.
struct Verdict
{
    bool (*matches)(Ending ending);
    bool isFree;
    /// The kernel may hold the connection open: close it.
    bool disconnect;
    const char* meaning;
};

constexpr Verdict kVerdicts[] = {
    {&succeeded, false, true, "a device answered"},
    {&endedWith<kernel::ConnectionFailedNoResponseException>, true, false, "no device acknowledged the connection"},
    {&endedWith<kernel::ConnectionFailedRejectedException>, false, false, "a device rejected the connection"},
    {&endedWith<kernel::ConfirmTimeoutException>, true, true, "the connection was not confirmed in time"},
    {&endedWith<DisconnectedException>, false, false, "a device disconnected during the read"},
};

/// The verdict of an ending; nullptr when it is an error of the test itself.
const Verdict* verdictOf(Ending ending)
{
    const auto verdict = std::find_if(std::begin(kVerdicts), std::end(kVerdicts),
                                      [ending](const Verdict& row) { return row.matches(ending); });
    return verdict == std::end(kVerdicts) ? nullptr : &*verdict;
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IsIndividualAddressFree, DeviceService);

void IsIndividualAddressFree::run(unsigned short address)
{
    IsIndividualAddressFree_In(*this).setIndividualAddress(address);
    Service::run();
}

bool IsIndividualAddressFree::runImpl()
{
    const unsigned short address = getIndividualAddress();
    DeviceDescriptorType0Read read(*this);
    read.setConnectionOriented(true);

    // Only the read decides; the closing T_Disconnect below is outside the table.
    const Verdict* verdict = nullptr;
    try
    {
        read.run(address);
        verdict = verdictOf(nullptr);
    }
    catch (const Poco::Exception& e)
    {
        verdict = verdictOf(&e);
        if (verdict == nullptr)
            throw;
    }

    poco_debug(logger(), fmt::format("{}: {}, the address is {}", knx::AddressFormatter::formatIndividual(address),
                                     verdict->meaning, verdict->isFree ? "free" : "in use"));
    if (verdict->disconnect)
        closeTransportLayerConnection();
    IsIndividualAddressFree_Out(*this).setIsFree(verdict->isFree);
    return true;
}

} // namespace tarvo::services
