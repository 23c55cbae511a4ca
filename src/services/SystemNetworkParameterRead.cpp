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
using ByteStrings = std::vector<std::vector<std::uint8_t>>;

} // namespace

const std::string SystemNetworkParameterRead::ServiceTypeLabel = "SystemNetworkParameterRead";
const std::string SystemNetworkParameterRead::ObjectType_In = "input.ObjectType";
const std::string SystemNetworkParameterRead::PropertyId_In = "input.PropertyId";
const std::string SystemNetworkParameterRead::TestInfo_In = "input.TestInfo";
const std::string SystemNetworkParameterRead::WaitTime_In = "input.WaitTime";
const std::string SystemNetworkParameterRead::IndividualAddresses_Out = "output.IndividualAddresses";
const std::string SystemNetworkParameterRead::TestInfoAndResults_Out = "output.TestInfoAndResults";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(SystemNetworkParameterRead, BroadcastService);

void SystemNetworkParameterRead::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SystemBroadcast_In, true);
    SystemNetworkParameterRead_In inputs(*this);
    inputs.setObjectType(0);
    inputs.setPropertyId(1);
    inputs.setTestInfo({0x00});
    inputs.setWaitTime(DefaultWaitTime);
    SystemNetworkParameterRead_Out outputs(*this);
    outputs.setIndividualAddresses({});
    outputs.setTestInfoAndResults({});
}

void SystemNetworkParameterRead::run(std::uint16_t objectType, std::uint16_t propertyId,
                                     const std::vector<std::uint8_t>& testInfo, unsigned int waitTime)
{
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
    if (propertyId == 0 || propertyId > MaxPropertyId)
        throw InvalidInputParameterException(PropertyId_In);
    requireByteString(*this, TestInfo_In, 1, MaxTestInfoLength);
}

bool SystemNetworkParameterRead::runImpl()
{
    SystemNetworkParameterRead_Out outputs(*this);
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
    return true;
}

void SystemNetworkParameterRead::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    Response answer;
    if (!packet || !CollectingBroadcast::accept(*packet, answer))
        return;
    const SystemNetworkParameterRead_In inputs(*this);
    const auto& parameter = answer.getPayload();
    if (parameter.getObjectType() != inputs.getObjectType() || parameter.getPropertyId() != inputs.getPropertyId())
        return;
    onRxResponse(answer.getSrcAddress(), parameter.getTestInfo());
}

void SystemNetworkParameterRead::onRxResponse(unsigned individualAddress,
                                              const std::vector<std::uint8_t>& testInfoAndResults)
{
    SystemNetworkParameterRead_Out outputs(*this);
    outputs.appendIndividualAddress(static_cast<std::uint16_t>(individualAddress));
    outputs.appendTestInfoAndResults(testInfoAndResults);
}

// Views

void SystemNetworkParameterRead_In::setObjectType(std::uint16_t type)
{
    write<Poco::UInt16>(SystemNetworkParameterRead::ObjectType_In, type);
}

std::uint16_t SystemNetworkParameterRead_In::getObjectType() const
{
    return read<Poco::UInt16>(SystemNetworkParameterRead::ObjectType_In);
}

void SystemNetworkParameterRead_In::setPropertyId(std::uint16_t id)
{
    write<Poco::UInt16>(SystemNetworkParameterRead::PropertyId_In, id);
}

std::uint16_t SystemNetworkParameterRead_In::getPropertyId() const
{
    return read<Poco::UInt16>(SystemNetworkParameterRead::PropertyId_In);
}

void SystemNetworkParameterRead_In::setTestInfo(const std::vector<std::uint8_t>& info)
{
    write(SystemNetworkParameterRead::TestInfo_In, info);
}

std::vector<std::uint8_t> SystemNetworkParameterRead_In::getTestInfo() const
{
    return read<std::vector<std::uint8_t>>(SystemNetworkParameterRead::TestInfo_In);
}

void SystemNetworkParameterRead_In::setWaitTime(unsigned int ms)
{
    write<Poco::UInt32>(SystemNetworkParameterRead::WaitTime_In, ms);
}

unsigned int SystemNetworkParameterRead_In::getWaitTime() const
{
    return read<Poco::UInt32>(SystemNetworkParameterRead::WaitTime_In);
}

void SystemNetworkParameterRead_Out::setIndividualAddresses(const std::vector<Poco::UInt16>& addresses)
{
    write(SystemNetworkParameterRead::IndividualAddresses_Out, addresses);
}

std::vector<Poco::UInt16> SystemNetworkParameterRead_Out::getIndividualAddresses() const
{
    return read<std::vector<Poco::UInt16>>(SystemNetworkParameterRead::IndividualAddresses_Out);
}

void SystemNetworkParameterRead_Out::setTestInfoAndResults(const ByteStrings& results)
{
    write(SystemNetworkParameterRead::TestInfoAndResults_Out, results);
}

ByteStrings SystemNetworkParameterRead_Out::getTestInfoAndResults() const
{
    return read<ByteStrings>(SystemNetworkParameterRead::TestInfoAndResults_Out);
}

void SystemNetworkParameterRead_Out::appendIndividualAddress(std::uint16_t address)
{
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
