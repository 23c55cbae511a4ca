#pragma once

#include <Poco/Event.h>
#include <Poco/Net/IPAddress.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvo::access {

/// The proof that a routing datagram went out: the copy of it that the multicast loopback brings
/// back. A sender stores its datagram (expect), sends it and waits; the receive worker hands every
/// datagram to take(), which recognises the pending one by its bytes and its sender, the channel's
/// own interface address, and ends the wait.
///
/// The bytes are guarded by the echo's own mutex: a sender that timed out may store the next
/// datagram while the receive worker still compares the previous one.
class RoutingEcho
{
public:
    RoutingEcho();

    /// Resets the event, stores the bytes, then marks the echo pending.
    void expect(const std::vector<std::uint8_t>& datagram);
    /// True when a transmission waits for its echo.
    bool isPending() const { return _pending.load(); }
    /// True, and the pending echo is done (flag cleared, bytes dropped, the waiter woken), when
    /// the datagram is that echo: the same bytes, sent from `own`. False for every other datagram.
    bool take(const std::uint8_t* data, std::size_t size, const Poco::Net::IPAddress& sender,
              const Poco::Net::IPAddress& own);
    /// True when the echo came within the time.
    bool wait(long milliseconds);

private:
    Poco::Event _event;
    std::atomic<bool> _pending{false};
    std::mutex _mutex; // guards _bytes
    std::vector<std::uint8_t> _bytes;
};

} // namespace tarvo::access
