/*
 * Broadcasts an individual address read and lists the source address of each accepted answer.
 * runImpl() clears the list, lets CollectingBroadcast feed onRxPacket() during the wait, and
 * copies the list to the output. Responders holds the only state shared between the run and the
 * handler, and it locks inside each of its methods, so callers need no lock of their own.
 */
#include "services/IndividualAddressProgModeRead.h"

#include "connector/Packet.h"
#include "knx/AddressFormatter.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "services/CollectingBroadcast.h"

#include <Poco/Logger.h>
#include <Poco/Types.h>
#include <fmt/format.h>

#include <memory>
#include <utility>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    // Looked up on the first call only; the language makes this initialisation safe even if
    // several threads log first at the same time.
    static Poco::Logger& instance = Poco::Logger::get("knx.services.IndividualAddressProgModeRead");
    return instance;
}

using Request = knx::IndividualAddress_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::IndividualAddress_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressProgModeRead, BroadcastService);

void IndividualAddressProgModeRead::run(unsigned int waitTime)
{
    IndividualAddressProgModeRead_In(*this).setWaitTime(waitTime);
    Service::run();
}

bool IndividualAddressProgModeRead::runImpl()
{
    Request request;
    setTelegramInputs(request);
    // Clearing has to happen before the handler is in use: later it could discard answers of this
    // run, and without it those of the previous run would remain.
    _responders.clear();
    CollectingBroadcast::run(*this, request, IndividualAddressProgModeRead_In(*this).getWaitTime(),
                             [this](std::shared_ptr<connector::Packet> packet) { onRxPacket(std::move(packet)); });
    IndividualAddressProgModeRead_Out(*this).setIndividualAddresses(_responders.get());
    return true;
}

void IndividualAddressProgModeRead::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    Response response;
    // The null test comes first because accept() is given the dereferenced packet.
    if (!packet || !CollectingBroadcast::accept(*packet, response))
        return;
    const std::uint16_t address = response.getSrcAddress();
    // Duplicates are kept on purpose of counting: two answers from 0x1101 leave two entries, and
    // IndividualAddressProgModeWrite takes the list's size as the number of answers.
    _responders.add(address);
    poco_debug(logger(), fmt::format("{} is in programming mode", knx::AddressFormatter::formatIndividual(address)));
}

// Responders

void IndividualAddressProgModeRead::Responders::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _addresses.clear();
}

void IndividualAddressProgModeRead::Responders::add(std::uint16_t address)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _addresses.push_back(address);
}

std::vector<std::uint16_t> IndividualAddressProgModeRead::Responders::get() const
{
    // The returned copy is made before the lock is released, so the caller's list is unaffected by
    // later add() calls.
    std::lock_guard<std::mutex> lock(_mutex);
    return _addresses;
}

} // namespace tarvo::services
