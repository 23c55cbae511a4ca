/*
 * Broadcasts a new address for one serial number, pauses, and on request checks the result by
 * reading the address back. The inputs are kept as properties, so validate() and
 * readIndividualAddress() compare and ask with the same values that were sent.
 */
#include "services/IndividualAddressSerialNumberWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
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

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberWrite, BroadcastService);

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
    // The order decides which error is reported when several inputs are wrong: the base's first,
    // then the serial number, then the address.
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
    // The write has no answer to wait for, so a fixed pause separates it from the read-back. It is
    // taken even when no validation follows.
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
    // Each call asks the bus again. A read that gets no answer throws from within
    // readIndividualAddress() and is therefore not reported as a failed write.
    if (readIndividualAddress() != IndividualAddressSerialNumberWrite_In(*this).getNewIndividualAddress())
        throw WriteIndAddrFailedException();
}

} // namespace tarvo::services
