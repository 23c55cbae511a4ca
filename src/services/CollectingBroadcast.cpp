/*
 * Sends one request and passes on what arrives until a fixed time is over. run does not look into
 * the packets; a handler can call accept to drop those that are not the expected answer. Answers
 * do not shorten the wait.
 */
#include "services/CollectingBroadcast.h"

#include "connector/QueueConnector.h"
#include "connector/Packet.h"
#include "connector/ScopedConnectorSignals.h"
#include "knx/cemi/Frame.h"
#include "services/Service.h"
#include "services/ServicePort.h"

#include <exception>

namespace tarvo::services {

void CollectingBroadcast::run(Service& service, knx::cemi::Frame& request, unsigned int waitTime,
                              const Handler& handler)
{
    ServicePort& port = service.getServicePort();
    // Connected before the send so that a quick answer is not lost, and destroyed on every way
    // out, which ends the use of the captured handler reference.
    connector::ScopedConnectorSignals signals(port.getConnector());
    signals.connectRx([&handler](std::shared_ptr<connector::Packet> packet) {
        try
        {
            handler(std::move(packet));
        }
        catch (const std::exception&)
        {
            // An answer the handler cannot take is no answer.
        }
    });
    port.sendRequest(request, Service::DefaultTimeout);
    port.sleep(static_cast<long>(waitTime));
}

bool CollectingBroadcast::accept(const connector::Packet& packet, knx::cemi::Frame& answer)
{
    try
    {
        answer.read(packet.getBuffer());
        return answer.isValid();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace tarvo::services
