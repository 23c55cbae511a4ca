/*
 * Writes a domain address to the device with a given serial number and, if asked, reads it back.
 * runImpl() sends the write, pauses, and then lets validate() compare the input with what a
 * DomainAddressSerialNumberRead for the same serial number returns. The steps take their values
 * from the service's inputs, which run() fills beforehand.
 */
#include "services/DomainAddressSerialNumberWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/DomainAddressSerialNumberRead.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

using Request = knx::DomainAddressSerialNumber_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberWrite, BroadcastService);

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
    // The order decides which key is reported: with a serial number of 5 bytes and a domain
    // address of 7, the exception names the serial number.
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
    // The pause belongs between write and read-back, so that the device is not asked immediately
    // after the write.
    waitWriteComplete();
    if (DomainAddressSerialNumberWrite_In(*this).getValidate())
        validate();
    return true;
}

void DomainAddressSerialNumberWrite::readDomainAddress(std::vector<std::uint8_t>& address)
{
    DomainAddressSerialNumberRead read(*this);
    // Uses the serial number of the write, so the answer concerns the device that was addressed.
    // Exceptions of the read are not caught here and end the write as well.
    read.run(DomainAddressSerialNumberWrite_In(*this).getSerialNumber());
    address = DomainAddressSerialNumberRead_Out(read).getDomainAddress();
}

void DomainAddressSerialNumberWrite::validate()
{
    std::vector<std::uint8_t> address;
    readDomainAddress(address);
    // There is one address to compare, not a list to search; length and every byte must agree.
    if (address != DomainAddressSerialNumberWrite_In(*this).getNewDomainAddress())
        throw WriteDomainAddrFailedException();
}

} // namespace tarvo::services
