#pragma once

#include "connector/ActiveFunction.h"
#include "connector/Connector.h"
#include "connector/PacketNotificationQueue.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace tarvo::connector {

class PacketNotificationPool;

/// The connector between a device and its users: bounded packet queues (a receive
/// queue, a transmit queue and any number of registered receive queues, each holding at
/// most 255 packets), a receive worker "QueueConnector Rx" that calls rxImpl() in a
/// loop, a transmit worker "QueueConnector Tx" that drains the transmit queue into
/// txImpl(), both on private threads, and blocking and timed reads.
///
/// How a subclass is written:
/// - openImpl(): open the device, then startRxThread(0). If it fails after starting the
///   worker, stop it again before throwing.
/// - rxImpl(): one bounded read from the device (keep the time-out well below a second so
///   that a stop is quick), wrap what arrived in a packet (create()), call routeRx(packet).
///   Never wait for the connector mutex here (use isOpenImpl(), not isOpen()).
/// - txImpl(packet): write the packet to the device, then routeTx(packet).
/// - isOpenImpl(): the device state.
/// - closeImpl(): the inherited one stops both workers; an override calls
///   QueueConnector::closeImpl() and then closes the device.
/// - Destructor: call stopWorkers() first (and close() if closeImpl must run). The base
///   destructor runs after the subclass's members are gone, so a worker still running
///   then would call rxImpl()/txImpl() on a half-destroyed object.
///
/// routeRx() pushes the packet into every registered queue on the calling thread before
/// it hands it to the notification handler, so queue readers see a packet before any
/// signal handler does. A packet that finds its queue full is dropped and counted
/// (getDroppedPacketCount(), and a debug log).
class QueueConnector : public Connector
{
public:
    static constexpr std::size_t DefaultMaxQueueItems = 255;
    /// How long one transmit cycle waits for a packet; a packet ends the wait at once,
    /// so this only bounds how long stopping the transmit worker takes.
    static constexpr long TxWaitMilliseconds = 200;
    static constexpr long ReceivePassMilliseconds = 1000;

    QueueConnector();
    explicit QueueConnector(std::shared_ptr<PacketFactory> factory);
    /// Stops the workers (they should be stopped by the subclass already, see above).
    ~QueueConnector() override;

    // Queue switches and state

    void enableRxQueue(bool on);
    bool isRxQueueEnabled() const;
    void enableTxQueue(bool on);
    bool isTxQueueEnabled() const;
    /// 0 lets no packet in; a negative value lifts the limit.
    void setMaxQueueItems(int limit);
    bool isRxQueueFull() const;
    bool isTxQueueFull() const;
    std::size_t rxQueueSize() const;
    std::size_t txQueueSize() const;
    PacketNotificationQueue& getRxQueue();
    const PacketNotificationQueue& getRxQueue() const;
    PacketNotificationQueue& getTxQueue();
    const PacketNotificationQueue& getTxQueue() const;
    void wakeUpAllRxQueue();
    void wakeUpAllTxQueue();
    void clearRx() override;
    void clearTx() override;
    /// Packets dropped so far because the queue they were pushed into was full.
    unsigned long getDroppedPacketCount() const;

    // Extra receive queues (not owned; they must be removed before they go away)

    void addQueue(PacketNotificationQueue* queue);
    void removeQueue(PacketNotificationQueue* queue);

    // Reading

    /// Blocks until a packet is in the receive queue.
    std::shared_ptr<Packet> receive() override;
    /// One timed take; Poco::TimeoutException when nothing was taken.
    std::shared_ptr<Packet> waitReceive(long milliseconds) override;
    /// waitReceive() that takes the oldest packet only when `accept` says so (asked under the
    /// queue's lock, so concurrent readers neither lose nor share a packet); a refused packet
    /// stays the oldest and the result is empty. Poco::TimeoutException when nothing came.
    std::shared_ptr<Packet> waitReceiveIf(long milliseconds, const std::function<bool(const Packet&)>& accept);
    std::shared_ptr<Packet> wait(PacketNotificationQueue& queue, long milliseconds, bool throwOnTimeout);
    std::shared_ptr<Packet> waitQueue(PacketNotificationQueue* queue, long milliseconds, bool throwOnTimeout);
    /// Null check of waitQueue: Poco::NullPointerException "NotificationQueue".
    void validate(PacketNotificationQueue* queue);

    // Writing

    /// Queues the packet for the transmit worker when the transmit queue is on,
    /// otherwise calls txImpl() on the caller's thread.
    void send(std::shared_ptr<Packet> packet) override;

    /// Pushes into every registered queue, then hands the packet to the handler.
    void routeRx(std::shared_ptr<Packet> packet) override;

    // Workers

    virtual void startTxThread(long sleep);
    virtual void stopTxThread();
    virtual void startRxThread(long sleep);
    virtual void stopRxThread();
    /// Stops the receive and transmit workers and switches the signals off (delivering
    /// what is queued). Never throws; safe to call more than once. Concrete subclasses
    /// call it first in their destructor.
    void stopWorkers() noexcept;

    CallbackThread& getRxCallbackThread();
    const CallbackThread& getRxCallbackThread() const;
    CallbackThread& getTxCallbackThread();
    const CallbackThread& getTxCallbackThread() const;
    /// One cycle of the transmit worker.
    void onTxThreadCallback();

protected:
    /// Base: warns "txImpl default implementation, packet not sent".
    virtual void txImpl(std::shared_ptr<Packet> packet);
    /// Base: warns "rxImpl default implementation, packet not received", sleeps 1 s.
    virtual void rxImpl();
    /// What stopRxThread() calls once the receive worker was asked to stop: it ends a wait of
    /// rxImpl() at once, so that the stop need not wait for it to time out. None by default;
    /// a subclass sets it in its constructor, before the worker can run.
    void setRxInterrupt(std::function<void()> interrupt);
    /// Stops the receive worker, then the transmit worker.
    void closeImpl() override;

    void pushRx(const std::shared_ptr<Packet>& packet);
    void pushTx(const std::shared_ptr<Packet>& packet);
    /// Pushes unless the queue is full; the caller holds the queue connector mutex.
    /// Returns false when the packet was dropped.
    bool pushUnsafe(PacketNotificationQueue& queue, const std::shared_ptr<Packet>& packet, int direction);
    void addQueueUnsafe(PacketNotificationQueue* queue);
    void removeQueueUnsafe(PacketNotificationQueue* queue);

private:
    void onRxThreadCallback();
    void countDropped(unsigned long dropped);
    bool isFull(const PacketNotificationQueue& queue) const;

    PacketNotificationQueue _rxQueue;
    PacketNotificationQueue _txQueue;
    bool _rxQueueEnabled = false;
    std::atomic<bool> _txQueueEnabled{false};
    std::size_t _maxQueueItems = DefaultMaxQueueItems;
    ActiveFunction _txWorker;
    ActiveFunction _rxWorker;
    std::vector<PacketNotificationQueue*> _queues;
    mutable Poco::FastMutex _queueMutex;
    std::atomic<unsigned long> _dropped{0};
    std::atomic<std::thread::id> _rxThread{};
    std::atomic<std::thread::id> _txThread{};
    std::shared_ptr<PacketNotificationPool> _notifications;
    std::function<void()> _rxInterrupt;
};

} // namespace tarvo::connector
