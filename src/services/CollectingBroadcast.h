#pragma once

#include <functional>
#include <memory>

namespace tarvo::connector {
class Packet;
}

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

class Service;

/// One collecting broadcast read of a service over its service port: every packet that the
/// port's connector receives from just before the request goes out until the wait time after
/// its send has passed is handed to the service's receive handler. The handler runs on the
/// connector's notification worker while the caller sleeps; a failure inside it drops that
/// packet. When run() returns or fails, no handler call is running and none starts later.
///
/// The request goes out with Service::DefaultTimeout; a failure of the send, a negative
/// confirmation included (NegativeConfirmException, 8196), ends the read before the wait. A
/// cancellation of the port during the wait ends it with OperationCancelledException (8195).
class CollectingBroadcast
{
public:
    using Handler = std::function<void(std::shared_ptr<connector::Packet>)>;

    CollectingBroadcast() = delete;

    /// Sends the prepared request and collects for waitTime milliseconds.
    static void run(Service& service, knx::cemi::Frame& request, unsigned int waitTime, const Handler& handler);

    /// Reads the packet's bytes into the answer template: true when they form a valid telegram
    /// of its kind (message code, fields and APCI); never fails.
    static bool accept(const connector::Packet& packet, knx::cemi::Frame& answer);
};

} // namespace tarvo::services
