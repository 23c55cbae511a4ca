/*
 * Stores the serial number as an input, runs the common service sequence and, inside it,
 * broadcasts the request and turns the accepted answer into the two outputs. The address found is
 * the source address of the answering frame, not a field of its payload.
 */
#include "services/IndividualAddressSerialNumberRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/SerialNumberExchange.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>

namespace tarvo::services {

namespace {

using Request = knx::IndividualAddressSerialNumber_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::IndividualAddressSerialNumber_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(IndividualAddressSerialNumberRead, BroadcastService);

void IndividualAddressSerialNumberRead::run(const std::vector<std::uint8_t>& serialNumber)
{
    // Has to be stored before the run starts, because validation and runImpl() both read it back
    // from the properties.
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
    Response response;
    askBySerialNumber<Request>(*this, serialNumber, response);

    const knx::SixByteArray answered = response.getPayload().getSerialNumber();
    IndividualAddressSerialNumberRead_Out outputs(*this);
    // Both outputs are written before the comparison, so they show what was received even when the
    // mismatch error follows.
    outputs.setIndividualAddress(response.getSrcAddress());
    outputs.setSerialNumber(answered);
    if (answered != serialNumber)
        throw DeviceErrorException("SerialNumber mismatch");
    return true;
}

} // namespace tarvo::services
