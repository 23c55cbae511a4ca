#pragma once

#include <functional>

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

class Service;

/// One request-response exchange of a service over its service port: a private receive queue
/// is opened on the port's connector before the request goes out (so that an early answer is
/// kept), the request is sent with Service::DefaultTimeout, and the answer is awaited for the
/// service's "input.timeout" (plus the connected-data addition of the port). The response
/// template is a telegram of the expected kind; it holds the accepted answer afterwards. A
/// request sent as connected data awaits its answer as connected data.
///
/// A negatively confirmed request still waits for its answer: an answer makes the exchange
/// succeed, none ends it with NegativeConfirmException (8196) instead of
/// ResponseTimeoutException (8196). Cancellation ends it with OperationCancelledException
/// (8195); every other failure of the send passes unchanged.
class RequestResponse
{
public:
    RequestResponse() = delete;

    /// The answer must come from the request's destination (any source when that is 0).
    static void run(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response);
    /// The answer must be addressed to the request's destination, from any source.
    static void runGroup(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response);
    /// The answer must come from the request's destination (unless that is 0) and pass the
    /// validator, which inspects `response` after each candidate was read into it.
    static void run(Service& service, knx::cemi::Frame& request, knx::cemi::Frame& response,
                    std::function<bool()> validator);
};

} // namespace tarvo::services
