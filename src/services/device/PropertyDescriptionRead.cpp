/*
 * Asks a device for one property description and copies the answer into the service's outputs. run
 * stores its arguments as inputs and starts the base run; runImpl builds the request from them,
 * exchanges it and fills the outputs before it checks the answer. A property id of 0 switches both
 * the filter on answers and the later check from property id to property index.
 */
#include "services/device/PropertyDescriptionRead.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/RequestResponse.h"

namespace tarvo::services {

namespace {

using Request = knx::PropertyDescription_Read_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::PropertyDescription_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(PropertyDescriptionRead, DeviceService);

void PropertyDescriptionRead::run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,
                                  Poco::UInt8 propertyIndex)
{
    PropertyDescriptionRead_In in(*this);
    in.setIndividualAddress(address);
    in.setObjectIndex(objectIndex);
    in.setPropertyId(propertyId);
    in.setPropertyIndex(propertyIndex);
    Service::run();
}

bool PropertyDescriptionRead::runImpl()
{
    const PropertyDescriptionRead_In in(*this);
    Request request;
    setTelegramInputs(request);
    auto& asked = request.getPayload();
    asked.setObjectIndex(in.getObjectIndex());
    asked.setPropertyId(in.getPropertyId());
    asked.setPropertyIndex(in.getPropertyIndex());
    Response response;
    // A reference into `response`, so the filter and the copies after it see what the exchange has
    // put there.
    const auto& answer = response.getPayload();

    // The description of the object and property asked: by id, or by index for id 0.
    RequestResponse::run(*this, request, response, [in, &answer] {
        if (answer.getObjectIndex() != in.getObjectIndex())
            return false;
        // With id 54 asked, an answer for id 54 passes whatever index it carries; with id 0 and
        // index 3, an answer with index 3 passes whatever its id.
        return in.getPropertyId() != 0 ? answer.getPropertyId() == in.getPropertyId()
                                       : answer.getPropertyIndex() == in.getPropertyIndex();
    });

    // The outputs are stored ahead of the checks, so they are already set from the device's answer
    // when one of the checks throws.
    PropertyDescriptionRead_Out out(*this);
    out.setObjectIndex(answer.getObjectIndex());
    out.setPropertyId(answer.getPropertyId());
    out.setPropertyIndex(answer.getPropertyIndex());
    out.setWriteEnabled(answer.getWriteEnabled());
    out.setType(answer.getType());
    out.setMaxNumberOfElements(answer.getMaxNumberOfElements());
    out.setReadLevel(answer.getReadLevel());
    out.setWriteLevel(answer.getWriteLevel());

    DeviceServiceShape::requireMatch(answer.getObjectIndex() == asked.getObjectIndex(), "ObjectIndex");
    if (asked.getPropertyId() == 0)
        DeviceServiceShape::requireMatch(answer.getPropertyIndex() == asked.getPropertyIndex(), "PropertyIndex");
    else
        DeviceServiceShape::requireMatch(answer.getPropertyId() == asked.getPropertyId(), "PropertyId");
    DeviceServiceShape::refuseNegative(answer.getMaxNumberOfElements() == 0);
    return true;
}

} // namespace tarvo::services
