/*
 * Receives packets in a loop until a predicate accepts one or a TimeoutWatcher runs out. Each pass
 * blocks in the connector for a share of the remaining time, and its failures count as no match.
 */
#include "connector/WaitPacket.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "utility/WaitCancellation.h"

#include <algorithm>
#include <limits>

namespace tarvo::connector {

unsigned long passTimeout(const TimeoutWatcher& watcher)
{
    return std::max<unsigned long>(watcher.getRemaining(), 1);
}

std::shared_ptr<Packet> waitPacket(Connector& connector, unsigned long timeout,
                                   std::function<bool(std::shared_ptr<Packet>)> predicate)
{
    // The largest slice leaves the remaining time as the sole limit of a pass.
    return waitPacket(connector, timeout, std::move(predicate), std::numeric_limits<unsigned long>::max(), {});
}

std::shared_ptr<Packet> waitPacket(Connector& connector, unsigned long timeout,
                                   std::function<bool(std::shared_ptr<Packet>)> predicate, unsigned long slice,
                                   const std::function<void()>& between)
{
    TimeoutWatcher watcher(timeout);
    while (!watcher.elapsed())
    {
        try
        {
            // With 250 ms left, a slice of 100 waits 100 ms and a slice of 0 waits 1 ms.
            const unsigned long pass = std::min(passTimeout(watcher), std::max<unsigned long>(slice, 1));
            auto packet = connector.waitReceive(static_cast<long>(pass));
            if (predicate(packet))
                return packet;
        }
        catch (const utility::WaitCancelledException&)
        {
            // Must stand before the catch-all, which would swallow the cancellation.
            throw;
        }
        catch (...)
        {
            // A time-out of this pass, a failing or empty predicate: go on until the time is up.
        }
        // Outside the try, so an exception from here leaves the loop.
        if (between)
            between();
    }
    throw Poco::TimeoutException();
}

} // namespace tarvo::connector
