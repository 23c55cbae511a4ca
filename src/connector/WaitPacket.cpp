#include "connector/WaitPacket.h"

#include "connector/Connector.h"
#include "connector/Packet.h"

#include <algorithm>

namespace tarvo::connector {

unsigned long passTimeout(const TimeoutWatcher& watcher)
{
    return std::max<unsigned long>(watcher.getRemaining(), 1);
}

std::shared_ptr<Packet> waitPacket(Connector& connector, unsigned long timeout,
                                   std::function<bool(std::shared_ptr<Packet>)> predicate)
{
    TimeoutWatcher watcher(timeout);
    while (!watcher.elapsed())
    {
        try
        {
            auto packet = connector.waitReceive(static_cast<long>(passTimeout(watcher)));
            if (predicate(packet))
                return packet;
        }
        catch (...)
        {
            // A time-out of this pass, a failing or empty predicate: go on until the time is up.
        }
    }
    throw Poco::TimeoutException();
}

} // namespace tarvo::connector
