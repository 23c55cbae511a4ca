#include "services/IndividualAddressSerialNumberRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/RequestResponse.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::IndividualAddressSerialNumber_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::IndividualAddressSerialNumber_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

const std::string IndividualAddressSerialNumberRead::ServiceTypeLabel = "IndividualAddressSerialNumberRead";
const std::string IndividualAddressSerialNumberRead::SerialNumber_In = "input.SerialNumber";
const std::string IndividualAddressSerialNumberRead::IndividualAddress_Out = "output.IndividualAddress";
const std::string IndividualAddressSerialNumberRead::SerialNumber_Out = "output.SerialNumber";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberRead, BroadcastService);

void IndividualAddressSerialNumberRead::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SerialNumber_In, std::vector<std::uint8_t>(knx::SixByteArray::Size, 0));
    setProperty(IndividualAddress_Out, static_cast<Poco::UInt16>(0));
    setProperty(SerialNumber_Out, std::vector<std::uint8_t>(knx::SixByteArray::Size, 0));
}

void IndividualAddressSerialNumberRead::run(const std::vector<std::uint8_t>& serialNumber)
{
    IndividualAddressSerialNumberRead_In(*this).setSerialNumber(serialNumber);
    Service::run();
}

void IndividualAddressSerialNumberRead::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, SerialNumber_In);
}

bool IndividualAddressSerialNumberRead::runImpl()
{
    const knx::SixByteArray serialNumber = requireSixBytes(*this, SerialNumber_In);
    Request request;
    setTelegramInputs(request);
    request.getPayload().setSerialNumber(serialNumber);
    Response response;

    // Another device's answer (another serial number) is not the one: wait on for the device asked.
    RequestResponse::run(*this, request, response,
                         [&] { return response.getPayload().getSerialNumber() == serialNumber; });

    const knx::SixByteArray answered = response.getPayload().getSerialNumber();
    IndividualAddressSerialNumberRead_Out outputs(*this);
    outputs.setIndividualAddress(response.getSrcAddress());
    outputs.setSerialNumber(answered);
    if (answered != serialNumber)
        throw DeviceErrorException("SerialNumber mismatch");
    return true;
}

} // namespace tarvo::services
