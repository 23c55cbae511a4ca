#include "services/DomainAddressSerialNumberWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/DomainAddressSerialNumberRead.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

using Request = knx::DomainAddressSerialNumber_Write_Scaffold<knx::ApplicationRequestTelegram>;

const std::vector<std::uint8_t> kSixZeros(knx::SixByteArray::Size, 0);

} // namespace

const std::string DomainAddressSerialNumberWrite::ServiceTypeLabel = "DomainAddressSerialNumberWrite";
const std::string DomainAddressSerialNumberWrite::SerialNumber_In = "input.SerialNumber";
const std::string DomainAddressSerialNumberWrite::NewDomainAddress_In = "input.NewDomainAddress";
const std::string DomainAddressSerialNumberWrite::Validate_In = "input.Validate";

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberWrite, BroadcastService);

void DomainAddressSerialNumberWrite::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(SystemBroadcast_In, true);
    DomainAddressSerialNumberWrite_In inputs(*this);
    inputs.setSerialNumber(kSixZeros);
    inputs.setNewDomainAddress(kSixZeros);
    inputs.setValidate(true);
}

void DomainAddressSerialNumberWrite::run(const std::vector<std::uint8_t>& serialNumber,
                                         const std::vector<std::uint8_t>& newDomainAddress, bool validate)
{
    DomainAddressSerialNumberWrite_In inputs(*this);
    inputs.setSerialNumber(serialNumber);
    inputs.setNewDomainAddress(newDomainAddress);
    inputs.setValidate(validate);
    Service::run();
}

void DomainAddressSerialNumberWrite::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    requireSixBytes(*this, SerialNumber_In);
    requireSixBytes(*this, NewDomainAddress_In);
}

bool DomainAddressSerialNumberWrite::runImpl()
{
    Request request;
    setTelegramInputs(request);
    request.getPayload().setSerialNumber(requireSixBytes(*this, SerialNumber_In));
    request.getPayload().setDomainAddress(requireSixBytes(*this, NewDomainAddress_In));
    getServicePort().sendRequest(request, DefaultTimeout);
    waitWriteComplete();
    if (DomainAddressSerialNumberWrite_In(*this).getValidate())
        validate();
    return true;
}

void DomainAddressSerialNumberWrite::readDomainAddress(std::vector<std::uint8_t>& address)
{
    DomainAddressSerialNumberRead read(*this);
    read.run(DomainAddressSerialNumberWrite_In(*this).getSerialNumber());
    address = DomainAddressSerialNumberRead_Out(read).getDomainAddress();
}

void DomainAddressSerialNumberWrite::validate()
{
    std::vector<std::uint8_t> address;
    readDomainAddress(address);
    if (address != DomainAddressSerialNumberWrite_In(*this).getNewDomainAddress())
        throw WriteDomainAddrFailedException();
}

// Views

void DomainAddressSerialNumberWrite_In::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    write(DomainAddressSerialNumberWrite::SerialNumber_In, serialNumber);
}

void DomainAddressSerialNumberWrite_In::setNewDomainAddress(const std::vector<std::uint8_t>& address)
{
    write(DomainAddressSerialNumberWrite::NewDomainAddress_In, address);
}

void DomainAddressSerialNumberWrite_In::setValidate(bool on)
{
    write(DomainAddressSerialNumberWrite::Validate_In, on);
}

std::vector<std::uint8_t> DomainAddressSerialNumberWrite_In::getSerialNumber() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressSerialNumberWrite::SerialNumber_In);
}

std::vector<std::uint8_t> DomainAddressSerialNumberWrite_In::getNewDomainAddress() const
{
    return read<std::vector<std::uint8_t>>(DomainAddressSerialNumberWrite::NewDomainAddress_In);
}

bool DomainAddressSerialNumberWrite_In::getValidate() const
{
    return read<bool>(DomainAddressSerialNumberWrite::Validate_In);
}

} // namespace tarvo::services
