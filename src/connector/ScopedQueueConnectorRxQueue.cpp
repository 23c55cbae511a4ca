#include "connector/ScopedQueueConnectorRxQueue.h"

#include "connector/Packet.h"
#include "connector/QueueConnector.h"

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
        if (auto packet = _connector.waitQueue(&_queue, QueueConnector::ReceivePassMilliseconds, false))
            return packet;
    }
}

std::shared_ptr<Packet> ScopedQueueConnectorRxQueue::waitReceive(long milliseconds)
{
    return _connector.waitQueue(&_queue, milliseconds, true);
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
