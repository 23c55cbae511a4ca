/*
 * Sends one access level and its key to a device as a single request and judges the level in the
 * answer: run() stores the arguments as inputs, from which runImpl() builds the telegram.
 */
#include "services/device/KeyWrite.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/RequestResponse.h"

namespace tarvo::services {

namespace {

using Request = knx::Key_Write_Scaffold<knx::ApplicationRequestTelegram>;
using Response = knx::Key_Response_Scaffold<knx::ApplicationResponseTelegram>;

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(KeyWrite, DeviceService);

void KeyWrite::run(unsigned short address, Poco::UInt8 level, Poco::UInt32 key)
{
    KeyWrite_In in(*this);
    in.setIndividualAddress(address);
    in.setLevel(level);
    in.setKey(key);
    Service::run();
}

bool KeyWrite::runImpl()
{
    const KeyWrite_In in(*this);
    Request request;
    setTelegramInputs(request);
    request.getPayload().setLevel(in.getLevel());
    request.getPayload().setKey(in.getKey());
    Response response;

    RequestResponse::run(*this, request, response);

    KeyWrite_Out out(*this);
    out.setLevel(response.getPayload().getLevel());
    // Comes before the match check, so that 0xFF counts as a refusal rather than a mismatch, even
    // when 0xFF was itself the level written.
    DeviceServiceShape::refuseNegative(out.getLevel() == RefusedLevel);
    DeviceServiceShape::requireMatch(in.getLevel() == out.getLevel(), "Access level");
    return true;
}

} // namespace tarvo::services
