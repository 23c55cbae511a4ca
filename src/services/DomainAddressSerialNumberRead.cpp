/*
 * Asks for the domain address of one device, chosen by its serial number. The input is checked for
 * six bytes, then askBySerialNumber() sends the request and fills the answer, from which runImpl()
 * sets the three outputs. Unlike the programming mode read, it ends with a single answer instead
 * of collecting a list.
 */
#include "services/DomainAddressSerialNumberRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/SerialNumberExchange.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::DomainAddressSerialNumber_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::DomainAddressSerialNumber_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DomainAddressSerialNumberRead, BroadcastService);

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
    Response answer;
    // Without a matching answer this throws, so the outputs below are set only from a received
    // one.
    askBySerialNumber<Request>(*this, asked, answer);

    DomainAddressSerialNumberRead_Out outputs(*this);
    outputs.setIndividualAddress(answer.getSrcAddress());
    outputs.setDomainAddress(answer.getPayload().getDomainAddress().toVector());
    outputs.setSerialNumber(answer.getPayload().getSerialNumber().toVector());
    // Compared after the outputs are set: on a mismatch they already hold the values of the answer
    // when the exception leaves.
    if (answer.getPayload().getSerialNumber() != asked)
        throw DeviceErrorException("SerialNumber mismatch");
    return true;
}

} // namespace tarvo::services
