/*
 * Broadcasts one domain address read and turns the answers into three parallel lists. run() stores
 * the wait time as an input; runImpl() empties the shared answers, lends onRxPacket() to
 * CollectingBroadcast for the length of the wait and then publishes what was gathered. The handler
 * and the run meet only in _collected, whose answers both sides touch under its mutex.
 */
#include "services/DomainAddressProgModeRead.h"

#include "connector/Packet.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "services/CollectingBroadcast.h"

#include <exception>

namespace tarvo::services {

namespace {

using Request = knx::DomainAddress_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DomainAddress_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressProgModeRead, BroadcastService);

void DomainAddressProgModeRead::run(unsigned int waitTime)
{
    DomainAddressProgModeRead_In(*this).setWaitTime(waitTime);
    Service::run();
}

bool DomainAddressProgModeRead::runImpl()
{
    Request request;
    setTelegramInputs(request);
    {
        // Must come before the broadcast: answers left from an earlier run of the same object
        // would otherwise show up again in this run's outputs.
        std::lock_guard<std::mutex> lock(_collected.mutex);
        _collected.answers = Answers();
    }
    CollectingBroadcast::run(*this, request, DomainAddressProgModeRead_In(*this).getWaitTime(),
                             [this](std::shared_ptr<connector::Packet> packet) { onRxPacket(std::move(packet)); });

    Answers answers;
    {
        // The lists are copied in one locked step, so they have equal length and the outputs can
        // be set without holding the mutex.
        std::lock_guard<std::mutex> lock(_collected.mutex);
        answers = _collected.answers;
    }
    DomainAddressProgModeRead_Out outputs(*this);
    outputs.setDomainAddresses(answers.domainAddresses);
    outputs.setIndividualAddresses(answers.individualAddresses);
    outputs.setSerialNumbers(answers.serialNumbers);
    return true;
}

void DomainAddressProgModeRead::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    Response answer;
    if (!packet || !CollectingBroadcast::accept(*packet, answer))
        return;

    // Stays empty when the answer has no additional information or no valid RF item; the answer is
    // still listed.
    std::vector<std::uint8_t> serialNumber;
    const auto& info = answer.getAdditionalInfoBuffer();
    if (!info.empty())
    {
        knx::cemi::RfAdditionalInfo rf;
        try
        {
            rf.read(info);
        }
        catch (const std::exception&)
        {
            // Additional information shorter than an RF item: the answer is not understood.
            return;
        }
        if (rf.isValid())
            serialNumber = rf.getAddress();
    }

    // One lock covers all three appends, and everything that can reject the answer lies before it,
    // so index i means the same answer in each list. If the second answer has no RF item,
    // serialNumbers[1] is an empty byte string beside a filled domainAddresses[1].
    std::lock_guard<std::mutex> lock(_collected.mutex);
    _collected.answers.individualAddresses.push_back(answer.getSrcAddress());
    _collected.answers.domainAddresses.push_back(answer.getPayload().getRfDomainAddress().toVector());
    _collected.answers.serialNumbers.push_back(std::move(serialNumber));
}

} // namespace tarvo::services
