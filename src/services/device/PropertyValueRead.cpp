/*
 * Reads property elements with one request and one accepted answer, under rules that
 * PropertyValueExchange holds for the write as well. run stores the inputs and starts the base
 * run; validateInputsImpl checks them, and runImpl sends the request, stores the outputs and only
 * then judges the answer.
 */
#include "services/device/PropertyValueRead.h"

#include "services/RequestResponse.h"
#include "services/device/PropertyValueExchange.h"

namespace tarvo::services {

namespace {

using Request = knx::PropertyValue_Read_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(PropertyValueRead, DeviceService);

void PropertyValueRead::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,
                            Poco::UInt8 numberOfElements, Poco::UInt16 startIndex)
{
    PropertyValueRead_In in(*this);
    in.setIndividualAddress(address);
    in.setObjectIndex(objectIndex);
    in.setPropertyId(propertyId);
    in.setNumberOfElements(numberOfElements);
    in.setStartIndex(startIndex);
    Service::run();
}

unsigned int PropertyValueRead::getPossibileMaxNumber(unsigned int n)
{
    return PropertyValueExchange::maxNumber(n);
}

void PropertyValueRead::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    // The element limit follows the available APDU length: at 12 it is min(12 - 5, 15) = 7, so 8
    // elements are refused.
    PropertyValueExchange::validate(*this, PropertyValueRead_In(*this));
}

bool PropertyValueRead::runImpl()
{
    const PropertyValueRead_In in(*this);
    Request request;
    setTelegramInputs(request);
    PropertyValueExchange::address(in, request.getPayload());
    PropertyValueExchange::Response response;

    // The filter copies `in` but refers to `response`, which therefore has to outlive it.
    RequestResponse::run(*this, request, response, PropertyValueExchange::answerTo(in, response));

    PropertyValueExchange::writeOutputs(PropertyValueRead_Out(*this), response);
    PropertyValueExchange::compare(request.getPayload(), response);
    PropertyValueExchange::refuseEmpty(response);
    return true;
}

} // namespace tarvo::services
