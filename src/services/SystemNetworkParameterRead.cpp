/*
 * Sends one read request as a broadcast and gathers the answers that arrive during the wait time.
 * The convenience run stores its arguments as input keys and starts the general service run;
 * runImpl empties the outputs, builds the request from the keys and hands it to
 * CollectingBroadcast together with onRxPacket. That handler filters the packets and passes a
 * matching answer to onRxResponse, which appends it to two parallel output lists.
 */
#include "services/SystemNetworkParameterRead.h"

#include "connector/Packet.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/CollectingBroadcast.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

using Request = knx::SystemNetworkParameter_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::SystemNetworkParameter_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(SystemNetworkParameterRead, BroadcastService);

void SystemNetworkParameterRead::run(std::uint16_t objectType, std::uint16_t propertyId,
                                     const std::vector<std::uint8_t>& testInfo, unsigned int waitTime)
{
    // The arguments travel only through the input keys, so validation and runImpl see the same
    // values as when a caller sets the keys itself.
    SystemNetworkParameterRead_In inputs(*this);
    inputs.setObjectType(objectType);
    inputs.setPropertyId(propertyId);
    inputs.setTestInfo(testInfo);
    inputs.setWaitTime(waitTime);
    Service::run();
}

void SystemNetworkParameterRead::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    const std::uint16_t propertyId = SystemNetworkParameterRead_In(*this).getPropertyId();
    // Zero is refused as well as anything above the 12-bit field: 4095 passes, 4096 does not. This
    // check precedes the one on the test info, so with both wrong the property id is the one
    // reported.
    if (propertyId == 0 || propertyId > MaxPropertyId)
        throw InvalidInputParameterException(PropertyId_In);
    requireByteString(*this, TestInfo_In, 1, MaxTestInfoLength);
}

bool SystemNetworkParameterRead::runImpl()
{
    SystemNetworkParameterRead_Out outputs(*this);
    // Both lists are emptied before the request goes out, because the handler appends to them
    // during the wait; otherwise a second run would add to the results of the first.
    outputs.setIndividualAddresses({});
    outputs.setTestInfoAndResults({});

    const SystemNetworkParameterRead_In inputs(*this);
    Request request;
    setTelegramInputs(request);
    request.getPayload().setObjectType(inputs.getObjectType());
    request.getPayload().setPropertyId(inputs.getPropertyId());
    request.getPayload().setTestInfo(inputs.getTestInfo());
    CollectingBroadcast::run(*this, request, inputs.getWaitTime(),
                             [this](std::shared_ptr<connector::Packet> packet) { onRxPacket(std::move(packet)); });
    // Silence from all devices is a valid outcome, so the run succeeds with empty lists.
    return true;
}

void SystemNetworkParameterRead::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    Response answer;
    // The answer is read only once accept has taken the packet.
    if (!packet || !CollectingBroadcast::accept(*packet, answer))
        return;
    const SystemNetworkParameterRead_In inputs(*this);
    const auto& parameter = answer.getPayload();
    // Both values must match: after asking for object type 0 and property 1, an answer about
    // object type 0 and property 2 is dropped.
    if (parameter.getObjectType() != inputs.getObjectType() || parameter.getPropertyId() != inputs.getPropertyId())
        return;
    onRxResponse(answer.getSrcAddress(), parameter.getTestInfo());
}

void SystemNetworkParameterRead::onRxResponse(unsigned individualAddress,
                                              const std::vector<std::uint8_t>& testInfoAndResults)
{
    // Both lists grow by one entry per answer, so entry i of one belongs to entry i of the other.
    // An override that appends to just one of them breaks this pairing.
    SystemNetworkParameterRead_Out outputs(*this);
    outputs.appendIndividualAddress(static_cast<std::uint16_t>(individualAddress));
    outputs.appendTestInfoAndResults(testInfoAndResults);
}

// Views

void SystemNetworkParameterRead_Out::appendIndividualAddress(std::uint16_t address)
{
    // The new entry exists only in this local copy until the setter stores it. Reading and storing
    // are separate accesses, so appends must not overlap, or one would overwrite the other's
    // entry.
    auto addresses = getIndividualAddresses();
    addresses.push_back(address);
    setIndividualAddresses(addresses);
}

void SystemNetworkParameterRead_Out::appendTestInfoAndResults(const std::vector<std::uint8_t>& result)
{
    auto results = getTestInfoAndResults();
    results.push_back(result);
    setTestInfoAndResults(results);
}

} // namespace tarvo::services
