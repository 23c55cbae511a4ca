#include "access/ip/routing/RoutingEcho.h"

#include <algorithm>

namespace tarvo::access {

RoutingEcho::RoutingEcho() : _event(Poco::Event::EVENT_AUTORESET) {}

void RoutingEcho::expect(const std::vector<std::uint8_t>& datagram)
{
    // One lock over reset and store: the late echo of an earlier datagram either ends before
    // the reset or meets the new bytes, and never wakes this sender.
    std::lock_guard<std::mutex> lock(_mutex);
    _event.reset();
    _bytes = datagram;
    _pending.exchange(true);
}

bool RoutingEcho::take(const std::uint8_t* data, std::size_t size, const Poco::Net::IPAddress& sender,
                       const Poco::Net::IPAddress& own)
{
    if (!_pending.load() || sender != own)
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (size != _bytes.size() || !std::equal(_bytes.begin(), _bytes.end(), data))
        return false;
    _bytes.clear();
    _pending.exchange(false);
    _event.set();
    return true;
}

bool RoutingEcho::wait(long milliseconds)
{
    return _event.tryWait(milliseconds);
}

} // namespace tarvo::access
