/*
 * Sends a request and waits for its answer. The public forms share exchange() and differ only in
 * the wait they hand to it: by source device, by group destination or by a predicate. The answer
 * is read into the caller's response frame.
 */
#include "services/RequestResponse.h"

#include "connector/QueueConnector.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "knx/cemi/Frame.h"
#include "services/Service.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

using Await = std::function<void(ServicePort& port, connector::Connector& queue, unsigned int timeout)>;

void exchange(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response, const Await& await)
{
    ServicePort& port = service.getServicePort();
    connector::ScopedQueueConnectorRxQueue queue(port.getConnector());

    bool negativelyConfirmed = false;
    try
    {
        port.sendRequest(request, Service::DefaultTimeout);
    }
    catch (const NegativeConfirmException&)
    {
        // The device may have heard it all the same: wait for its answer.
        negativelyConfirmed = true;
    }

    // Read after the send, so a transport type that the port sets on the request while sending
    // counts here. Only a template for individual data is switched to numbered; other kinds stay
    // as the caller made them.
    if (request.getTransportType() == knx::cemi::Frame::T_Data_Connected &&
        response.getTransportType() == knx::cemi::Frame::T_Data_Individual)
        response.setNumberedFlag(1);

    try
    {
        await(port, queue, service.getTimeout());
    }
    catch (const ResponseTimeoutException&)
    {
        // Only a time-out is replaced, since the negative confirmation then explains the silence
        // better. Other errors of the wait pass as they are.
        if (negativelyConfirmed)
            throw NegativeConfirmException();
        throw;
    }
}

} // namespace

void RequestResponse::run(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response)
{
    const unsigned int device = request.getDestAddress();
    exchange(service, request, response, [&](ServicePort& port, connector::Connector& queue, unsigned int timeout) {
        port.getResponse(queue, response, timeout, device, 0);
    });
}

void RequestResponse::runGroup(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response)
{
    const unsigned int group = request.getDestAddress();
    exchange(service, request, response, [&](ServicePort& port, connector::Connector& queue, unsigned int timeout) {
        port.getResponse(queue, response, timeout, 0, group);
    });
}

void RequestResponse::run(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response,
                          std::function<bool()> validator)
{
    const unsigned int device = request.getDestAddress();
    // The source is compared first, so the validator does not run for frames from other devices.
    // With destination 0x1105 an answer from 0x1106 is refused at once; with destination 0 the
    // validator alone decides, and an empty one accepts.
    auto fromDevice = [&response, device, validator = std::move(validator)] {
        return (device == 0 || response.getSrcAddress() == device) && (!validator || validator());
    };
    exchange(service, request, response, [&](ServicePort& port, connector::Connector& queue, unsigned int timeout) {
        port.getResponse(queue, response, timeout, fromDevice);
    });
}

} // namespace tarvo::services
