#include "services/DomainAddressSerialNumberRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/RequestResponse.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::DomainAddressSerialNumber_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DomainAddressSerialNumber_Response_Scaffold<knx::ApplicationResponseTelegram>;

const std::vector<std::uint8_t> kSixZeros(knx::SixByteArray::Size, 0);

} // namespace

const std::string DomainAddressSerialNumberRead::ServiceTypeLabel = "DomainAddressSerialNumberRead";
const std::string DomainAddressSerialNumberRead::SerialNumber_In = "input.SerialNumber";
const std::string DomainAddressSerialNumberRead::IndividualAddress_Out = "output.IndividualAddress";
const std::string DomainAddressSerialNumberRead::DomainAddress_Out = "output.DomainAddress";
const std::string DomainAddressSerialNumberRead::SerialNumber_Out = "output.SerialNumber";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberRead, BroadcastService);

void DomainAddressSerialNumberRead::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SystemBroadcast_In, true);
    DomainAddressSerialNumberRead_In(*this).setSerialNumber(kSixZeros);
    DomainAddressSerialNumberRead_Out outputs(*this);
    outputs.setIndividualAddress(0);
    outputs.setDomainAddress(kSixZeros);
    outputs.setSerialNumber(kSixZeros);
}

void DomainAddressSerialNumberRead::run(const std::vector<std::uint8_t>& serialNumber)
{
    DomainAddressSerialNumberRead_In(*this).setSerialNumber(serialNumber);
    Service::run();
}

void DomainAddressSerialNumberRead::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, SerialNumber_In);
}

bool DomainAddressSerialNumberRead::runImpl()
{
    const knx::SixByteArray asked = requireSixBytes(*this, SerialNumber_In);
    Request request;
    setTelegramInputs(request);
    request.getPayload().setSerialNumber(asked);
    Response answer;
    // Every device hears the request; only the one asked for answers it, and an answer from
    // another device is no answer to this request.
    RequestResponse::run(*this, request, answer, [&] { return answer.getPayload().getSerialNumber() == asked; });

    DomainAddressSerialNumberRead_Out outputs(*this);
    outputs.setIndividualAddress(answer.getSrcAddress());
    outputs.setDomainAddress(answer.getPayload().getDomainAddress().toVector());
    outputs.setSerialNumber(answer.getPayload().getSerialNumber().toVector());
    if (answer.getPayload().getSerialNumber() != asked)
        throw DeviceErrorException("SerialNumber mismatch");
    return true;
}

// Views

void DomainAddressSerialNumberRead_In::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    write(DomainAddressSerialNumberRead::SerialNumber_In, serialNumber);
}

std::vector<std::uint8_t> DomainAddressSerialNumberRead_In::getSerialNumber() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressSerialNumberRead::SerialNumber_In);
}

void DomainAddressSerialNumberRead_Out::setIndividualAddress(std::uint16_t address)
{
    write<Poco::UInt16>(DomainAddressSerialNumberRead::IndividualAddress_Out, address);
}

void DomainAddressSerialNumberRead_Out::setDomainAddress(const std::vector<std::uint8_t>& address)
{
    write(DomainAddressSerialNumberRead::DomainAddress_Out, address);
}

void DomainAddressSerialNumberRead_Out::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    write(DomainAddressSerialNumberRead::SerialNumber_Out, serialNumber);
}

std::uint16_t DomainAddressSerialNumberRead_Out::getIndividualAddress() const
{
    return read<Poco::UInt16>(DomainAddressSerialNumberRead::IndividualAddress_Out);
}

std::vector<std::uint8_t> DomainAddressSerialNumberRead_Out::getDomainAddress() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressSerialNumberRead::DomainAddress_Out);
}

std::vector<std::uint8_t> DomainAddressSerialNumberRead_Out::getSerialNumber() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressSerialNumberRead::SerialNumber_Out);
}

} // namespace tarvo::services
