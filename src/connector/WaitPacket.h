#pragma once

#include "connector/TimeoutWatcher.h"

#include <Poco/Exception.h>

#include <functional>
#include <memory>

namespace tarvo::connector {

class Connector;
class Packet;

/// The time one pass may wait: what is left of the time-out, at least 1 ms so that a
/// pass right at the deadline still blocks instead of spinning.
unsigned long passTimeout(const TimeoutWatcher& watcher);

/// Waits on connector for a received packet that predicate accepts. Every pass waits
/// only for the time that is left, so the call ends within about its time-out. Packets
/// the predicate rejects (or throws on) are consumed: wait on a private
/// ScopedQueueConnectorRxQueue. Throws Poco::TimeoutException when nothing matched; a
/// utility::WaitCancelledException of the connector's wait ends it as well.
std::shared_ptr<Packet> waitPacket(Connector& connector, unsigned long timeout,
                                   std::function<bool(std::shared_ptr<Packet>)> predicate);

/// waitPacket that looks out between its passes: no pass waits longer than `slice` ms (at
/// least 1), and `between` runs after every pass that matched nothing. What it throws ends
/// the wait; an empty one is never called.
std::shared_ptr<Packet> waitPacket(Connector& connector, unsigned long timeout,
                                   std::function<bool(std::shared_ptr<Packet>)> predicate, unsigned long slice,
                                   const std::function<void()>& between);

/// Calls policy(milliseconds) until it yields a packet of PacketType or the time-out
/// passes (Poco::TimeoutException). Each pass gets the remaining time. A packet of
/// another type counts as none; an exception of the policy ends the wait.
template <typename PacketType, typename Policy>
std::shared_ptr<PacketType> waitPacketWithPolicy(Policy& policy, unsigned long timeout)
{
    TimeoutWatcher watcher(timeout);
    while (!watcher.elapsed())
    {
        if (auto packet = std::dynamic_pointer_cast<PacketType>(policy(passTimeout(watcher))))
            return packet;
    }
    throw Poco::TimeoutException();
}

} // namespace tarvo::connector
