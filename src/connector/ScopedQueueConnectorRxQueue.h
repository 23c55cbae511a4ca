#pragma once

#include "connector/Connector.h"
#include "connector/PacketNotificationQueue.h"

#include <cstddef>

namespace tarvo::connector {

class QueueConnector;

/// A private receive queue registered on a queue connector for its lifetime: every packet
/// the connector routes is also pushed here, whether or not its own receive queue is on.
/// It is a Connector, so the waiting functions accept it. The queue connector must
/// outlive it.
///
/// On a thread with a bound utility::WaitCancellation (a protocol stack's event worker in its
/// pass) the waits end with utility::WaitCancelledException once that is cancelled.
class ScopedQueueConnectorRxQueue : public Connector
{
public:
    explicit ScopedQueueConnectorRxQueue(QueueConnector& connector);
    ~ScopedQueueConnectorRxQueue() override;

    void send(std::shared_ptr<Packet> packet) override;
    std::shared_ptr<Packet> receive() override;
    std::shared_ptr<Packet> waitReceive(long milliseconds) override;

    PacketNotificationQueue& getQueue();
    std::size_t size() const;

private:
    /// One wait of at most `milliseconds`; empty when nothing came.
    std::shared_ptr<Packet> waitCancellable(long milliseconds);

    QueueConnector& _connector;
    PacketNotificationQueue _queue;
};

} // namespace tarvo::connector
