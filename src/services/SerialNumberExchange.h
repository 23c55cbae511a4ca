#pragma once

#include "knx/SixByteArray.h"
#include "services/BroadcastService.h"
#include "services/RequestResponse.h"

namespace tarvo::services {

/// The exchange of the two reads by serial number (DomainAddressSerialNumberRead,
/// IndividualAddressSerialNumberRead): a Request with `serialNumber` to every device, and the
/// first answer within "input.timeout" that carries that serial number, taken into `response`.
/// Every device hears the request; only the one asked for answers it, and an answer from
/// another device (another serial number) is no answer to this request.
template <class Request, class Response>
void askBySerialNumber(BroadcastService& service, const knx::SixByteArray& serialNumber, Response& response)
{
    Request request;
    service.setTelegramInputs(request);
    request.getPayload().setSerialNumber(serialNumber);
    RequestResponse::run(service, request, response,
                         [&] { return response.getPayload().getSerialNumber() == serialNumber; });
}

} // namespace tarvo::services
