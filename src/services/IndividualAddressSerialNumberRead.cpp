#include "services/IndividualAddressSerialNumberRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/AddressServiceSteps.h"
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
    validateSerialNumberInput(*this, SerialNumber_In);
}

bool IndividualAddressSerialNumberRead::runImpl()
{
    const knx::SixByteArray serialNumber = validateSerialNumberInput(*this, SerialNumber_In);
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

// Views

IndividualAddressSerialNumberRead_In::IndividualAddressSerialNumberRead_In(IndividualAddressSerialNumberRead& service)
    : _service(service)
{
}

void IndividualAddressSerialNumberRead_In::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    _service.setProperty(IndividualAddressSerialNumberRead::SerialNumber_In, serialNumber);
}

std::vector<std::uint8_t> IndividualAddressSerialNumberRead_In::getSerialNumber() const
{
    return _service.getProperty(IndividualAddressSerialNumberRead::SerialNumber_In)
        .extract<std::vector<std::uint8_t>>();
}

IndividualAddressSerialNumberRead_Out::IndividualAddressSerialNumberRead_Out(
    IndividualAddressSerialNumberRead& service)
    : _service(service)
{
}

void IndividualAddressSerialNumberRead_Out::setIndividualAddress(std::uint16_t address)
{
    _service.setProperty(IndividualAddressSerialNumberRead::IndividualAddress_Out, static_cast<Poco::UInt16>(address));
}

std::uint16_t IndividualAddressSerialNumberRead_Out::getIndividualAddress() const
{
    return _service.getProperty(IndividualAddressSerialNumberRead::IndividualAddress_Out).convert<Poco::UInt16>();
}

void IndividualAddressSerialNumberRead_Out::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    _service.setProperty(IndividualAddressSerialNumberRead::SerialNumber_Out, serialNumber);
}

std::vector<std::uint8_t> IndividualAddressSerialNumberRead_Out::getSerialNumber() const
{
    return _service.getProperty(IndividualAddressSerialNumberRead::SerialNumber_Out)
        .extract<std::vector<std::uint8_t>>();
}

} // namespace tarvo::services
