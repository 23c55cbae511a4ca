#include "services/IndividualAddressSerialNumberWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/AddressExtraction.h"
#include "services/ByteStringInput.h"
#include "services/DeviceService.h"
#include "services/IndividualAddressInput.h"
#include "services/IndividualAddressSerialNumberRead.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::IndividualAddressSerialNumber_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

const std::string IndividualAddressSerialNumberWrite::ServiceTypeLabel = "IndividualAddressSerialNumberWrite";
const std::string IndividualAddressSerialNumberWrite::SerialNumber_In = "input.SerialNumber";
const std::string IndividualAddressSerialNumberWrite::NewIndividualAddress_In = "input.NewIndividualAddress";
const std::string IndividualAddressSerialNumberWrite::Validate_In = "input.Validate";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberWrite, BroadcastService);

void IndividualAddressSerialNumberWrite::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SerialNumber_In, std::vector<std::uint8_t>(knx::SixByteArray::Size, 0));
    setProperty(NewIndividualAddress_In, static_cast<Poco::UInt16>(DeviceService::DefaultIndividualAddress));
    setProperty(Validate_In, true);
}

void IndividualAddressSerialNumberWrite::run(const std::vector<std::uint8_t>& serialNumber, std::uint16_t newAddress,
                                             bool validate)
{
    IndividualAddressSerialNumberWrite_In inputs(*this);
    inputs.setSerialNumber(serialNumber);
    inputs.setNewIndividualAddress(newAddress);
    inputs.setValidate(validate);
    Service::run();
}

void IndividualAddressSerialNumberWrite::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, SerialNumber_In);
    requireIndividualAddress(*this, NewIndividualAddress_In);
}

bool IndividualAddressSerialNumberWrite::runImpl()
{
    Request request;
    setTelegramInputs(request);
    request.getPayload().setSerialNumber(requireSixBytes(*this, SerialNumber_In));
    request.getPayload().setNewAddress(IndividualAddressSerialNumberWrite_In(*this).getNewIndividualAddress());
    getServicePort().sendRequest(request, DefaultTimeout);
    waitWriteComplete();
    if (IndividualAddressSerialNumberWrite_In(*this).getValidate())
        validate();
    return true;
}

std::uint16_t IndividualAddressSerialNumberWrite::readIndividualAddress()
{
    IndividualAddressSerialNumberRead read(*this);
    read.run(IndividualAddressSerialNumberWrite_In(*this).getSerialNumber());
    return IndividualAddressSerialNumberRead_Out(read).getIndividualAddress();
}

void IndividualAddressSerialNumberWrite::validate()
{
    if (readIndividualAddress() != IndividualAddressSerialNumberWrite_In(*this).getNewIndividualAddress())
        throw WriteIndAddrFailedException();
}

// Views

std::uint16_t IndividualAddressSerialNumberWrite_In::getNewIndividualAddress() const
{
    return extractIndividualAddress(service().getProperty(Keys::NewIndividualAddress_In));
}

} // namespace tarvo::services
