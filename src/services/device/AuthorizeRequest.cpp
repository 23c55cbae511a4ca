/*
 * Sends a key to one device and publishes the access level from its answer. The run() shortcut
 * only fills the inputs and starts the service, while runImpl() takes the key from the input view
 * again.
 */
#include "services/device/AuthorizeRequest.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/RequestResponse.h"

namespace tarvo::services {

namespace {

using Request = knx::Authorize_Request_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::Authorize_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(AuthorizeRequest, DeviceService);

void AuthorizeRequest::run(unsigned short address, Poco::UInt32 key)
{
    AuthorizeRequest_In in(*this);
    in.setIndividualAddress(address);
    in.setKey(key);
    Service::run();
}

bool AuthorizeRequest::runImpl()
{
    Request request;
    setTelegramInputs(request);
    request.getPayload().setKey(AuthorizeRequest_In(*this).getKey());
    Response response;

    RequestResponse::run(*this, request, response);

    // Written only once the exchange has returned, so an exception there leaves the level unset.
    AuthorizeRequest_Out(*this).setLevel(response.getPayload().getLevel());
    return true;
}

} // namespace tarvo::services
