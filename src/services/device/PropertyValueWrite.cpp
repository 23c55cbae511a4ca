/*
 * Writes property elements and takes the device's property-value response as the outcome. Both run
 * overloads end in the one that stores the inputs; validation then checks the addressing and the
 * data size. runImpl sends the data, stores the outputs and judges the answer in a fixed order:
 * refusal, addressing and, if asked for, the data.
 */
#include "services/device/PropertyValueWrite.h"

#include "services/RequestResponse.h"
#include "services/device/PropertyValueExchange.h"

namespace tarvo::services {

namespace {

using Request = knx::PropertyValue_Write_Scaffold<knx::ApplicationRequestTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(PropertyValueWrite, DeviceService);

void PropertyValueWrite::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,
                             Poco::UInt8 numberOfElements, Poco::UInt16 startIndex, const ServiceBytes& data,
                             bool verifyResponseData)
{
    PropertyValueWrite_In in(*this);
    in.setIndividualAddress(address);
    in.setObjectIndex(objectIndex);
    in.setPropertyId(propertyId);
    in.setNumberOfElements(numberOfElements);
    in.setStartIndex(startIndex);
    in.setData(data);
    in.setVerifyResponseData(verifyResponseData);
    Service::run();
}

void PropertyValueWrite::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,
                             Poco::UInt8 numberOfElements, Poco::UInt16 startIndex, Poco::UInt8 value,
                             bool verifyResponseData)
{
    // The ServiceBytes argument selects the other overload, so this does not call itself.
    run(address, objectIndex, propertyId, numberOfElements, startIndex, ServiceBytes{value}, verifyResponseData);
}

unsigned int PropertyValueWrite::getPossibileMaxNumber(unsigned int n)
{
    return PropertyValueExchange::maxNumber(n);
}

void PropertyValueWrite::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const PropertyValueWrite_In in(*this);
    PropertyValueExchange::validate(*this, in);
    // The element count has already been held to at most 15 by validate. The limit passed here
    // leaves that cap out because it concerns the octets of the data, and one element may take
    // several.
    DeviceServiceShape::requireSize(
        Data_In, in.getData().size(), in.getNumberOfElements(),
        DeviceServiceShape::countLimit(getAvailableApduLength(), PropertyValueExchange::FixedOctets));
}

bool PropertyValueWrite::runImpl()
{
    const PropertyValueWrite_In in(*this);
    Request request;
    setTelegramInputs(request);
    PropertyValueExchange::address(in, request.getPayload());
    request.getPayload().setData(in.getData());
    PropertyValueExchange::Response response;

    RequestResponse::run(*this, request, response, PropertyValueExchange::answerTo(in, response));

    PropertyValueExchange::writeOutputs(PropertyValueWrite_Out(*this), response);
    // A refusal carries 0 elements and has to be recognised before the data is compared; otherwise
    // it could surface as a data mismatch instead of a negative response.
    PropertyValueExchange::refuseEmpty(response);
    PropertyValueExchange::compare(request.getPayload(), response);
    // Without the flag, an answer whose data differs from what was written still counts as
    // success.
    if (in.getVerifyResponseData())
        DeviceServiceShape::requireSameData(request, response.getPayload().getData(), request.getPayload().getData(),
                                            PropertyValueExchange::propertyName(request.getPayload()));
    return true;
}

} // namespace tarvo::services
