/*
 * Registers a private queue with a QueueConnector for the object's lifetime and reads packets from
 * it, while send() goes straight to the connector. Both reads use waitCancellable(), which waits
 * in slices when the thread has a cancellation bound and in one piece otherwise.
 */
#include "connector/ScopedQueueConnectorRxQueue.h"

#include "connector/Packet.h"
#include "connector/QueueConnector.h"
#include "connector/TimeoutWatcher.h"
#include "utility/WaitCancellation.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace tarvo::connector {

ScopedQueueConnectorRxQueue::ScopedQueueConnectorRxQueue(QueueConnector& connector)
    : _connector(connector)
{
    _connector.addQueue(&_queue);
}

ScopedQueueConnectorRxQueue::~ScopedQueueConnectorRxQueue()
{
    _connector.removeQueue(&_queue);
}

void ScopedQueueConnectorRxQueue::send(std::shared_ptr<Packet> packet)
{
    _connector.send(std::move(packet));
}

std::shared_ptr<Packet> ScopedQueueConnectorRxQueue::receive()
{
    for (;;)
    {
        if (auto packet = waitCancellable(QueueConnector::ReceivePassMilliseconds))
            return packet;
    }
}

std::shared_ptr<Packet> ScopedQueueConnectorRxQueue::waitReceive(long milliseconds)
{
    if (auto packet = waitCancellable(milliseconds))
        return packet;
    throw Poco::TimeoutException();
}

std::shared_ptr<Packet> ScopedQueueConnectorRxQueue::waitCancellable(long milliseconds)
{
    utility::WaitCancellation* cancellation = utility::WaitCancellation::current();
    if (cancellation == nullptr)
        return _connector.waitQueue(&_queue, milliseconds, false);
    const utility::WaitCancellation::Wake wake(*cancellation, [this] { _queue.wakeUpAll(); });
    // A negative time counts as 0, which still gives one look at the queue.
    const TimeoutWatcher watcher(static_cast<unsigned long>(std::max(milliseconds, 0L)));
    for (;;)
    {
        cancellation->throwIfCancelled();
        // A cancel that falls between the check and the wait finds nobody to wake, so the slice
        // bounds how late it is noticed.
        const long pass = std::min(static_cast<long>(watcher.getRemaining()), utility::WaitCancellation::SliceMilliseconds);
        if (auto packet = _connector.waitQueue(&_queue, pass, false))
            return packet;
        // A wake-up can end a pass early without a packet, so only the watcher decides that the
        // time is over.
        if (watcher.elapsed())
        {
            cancellation->throwIfCancelled();
            return {};
        }
    }
}

PacketNotificationQueue& ScopedQueueConnectorRxQueue::getQueue()
{
    return _queue;
}

std::size_t ScopedQueueConnectorRxQueue::size() const
{
    return _queue.size();
}

} // namespace tarvo::connector
