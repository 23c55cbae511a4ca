/*
 * Moves packets between a device and its users through bounded queues. routeRx() stamps a packet,
 * pushes it into the registered queues and then notifies handlers; send() either queues for the
 * transmit worker or calls txImpl() on the caller's thread. Readers go through wait() or
 * waitReceiveIf(), which turn a queue's notification back into a packet. _queueMutex guards the
 * list of queues, the limit and the receive switch; blocking reads do not hold it, so a waiting
 * reader does not hold up a push.
 */
#include "connector/QueueConnector.h"

#include "connector/Packet.h"
#include "connector/PacketFactory.h"
#include "connector/PacketNotification.h"
#include "connector/PacketNotificationPool.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace tarvo::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.QueueConnector");
    return instance;
}

/// Stops a worker loop; from inside its own loop only a stop request is possible.
void stopWorker(ActiveFunction& worker, const std::atomic<std::thread::id>& workerThread,
                const std::function<void()>& wake = {})
{
    // A thread cannot wait for its own end, so the loop's own thread, known by the id its callback
    // stored, only asks for the stop. Before the first cycle the stored id is the default one,
    // which equals no running thread's id.
    if (workerThread.load() == std::this_thread::get_id())
        worker.stopFromWithinCallback();
    else
        worker.stop(wake);
}

} // namespace

QueueConnector::QueueConnector()
    : QueueConnector(std::make_shared<PacketFactory>())
{
}

// The callbacks capture this and end in virtual functions, so the workers must not run before the
// subclass is built; startRxThread() and startTxThread() start them.
QueueConnector::QueueConnector(std::shared_ptr<PacketFactory> factory)
    : Connector(std::move(factory))
    , _txWorker([this](ActiveFunction&) { onTxThreadCallback(); }, 0, "QueueConnector Tx", false)
    , _rxWorker([this](ActiveFunction&) { onRxThreadCallback(); }, 0, "QueueConnector Rx", false)
    , _notifications(PacketNotificationPool::instance())
{
}

QueueConnector::~QueueConnector()
{
    if (_rxWorker.isRunning() || _txWorker.isRunning())
    {
        poco_error(logger(), "Worker still running while the connector is destroyed; the subclass must "
                             "call stopWorkers() in its own destructor");
    }
    stopWorkers();
}

void QueueConnector::stopWorkers() noexcept
{
    // Each step has its own try block, so that a stop that throws does not keep the later steps
    // from being tried.
    try
    {
        stopWorker(_rxWorker, _rxThread);
    }
    catch (...)
    {
    }
    try
    {
        enableTxQueue(false);
        stopWorker(_txWorker, _txThread);
    }
    catch (...)
    {
    }
    try
    {
        disableSignals();
    }
    catch (...)
    {
    }
}

// Queue switches and state

void QueueConnector::enableRxQueue(bool on)
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    // Without this test a second switch-on would enter the queue twice, and each packet would then
    // be pushed into it twice.
    if (on == _rxQueueEnabled)
        return;
    _rxQueueEnabled = on;
    if (on)
        addQueueUnsafe(&_rxQueue);
    else
        removeQueueUnsafe(&_rxQueue);
}

bool QueueConnector::isRxQueueEnabled() const
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    return _rxQueueEnabled;
}

void QueueConnector::enableTxQueue(bool on)
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    // The flag is atomic so that send() can read it without the mutex. The store takes the mutex
    // so that it cannot fall between the test and the push in pushTx().
    _txQueueEnabled.store(on);
}

bool QueueConnector::isTxQueueEnabled() const
{
    return _txQueueEnabled.load();
}

void QueueConnector::setMaxQueueItems(int limit)
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    // With 0, isFull() is true even for an empty queue; -1 gives the largest size_t, which no
    // queue size reaches. Lowering the limit removes nothing that is already queued.
    _maxQueueItems = limit < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(limit);
}

// The mutex protects the limit, not the size: a reader may take a packet right afterwards, so the
// answer is only a snapshot.
bool QueueConnector::isFull(const PacketNotificationQueue& queue) const
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    return queue.size() >= _maxQueueItems;
}

bool QueueConnector::isRxQueueFull() const
{
    return isFull(_rxQueue);
}

bool QueueConnector::isTxQueueFull() const
{
    return isFull(_txQueue);
}

std::size_t QueueConnector::rxQueueSize() const
{
    return _rxQueue.size();
}

std::size_t QueueConnector::txQueueSize() const
{
    return _txQueue.size();
}

PacketNotificationQueue& QueueConnector::getRxQueue()
{
    return _rxQueue;
}

const PacketNotificationQueue& QueueConnector::getRxQueue() const
{
    return _rxQueue;
}

PacketNotificationQueue& QueueConnector::getTxQueue()
{
    return _txQueue;
}

const PacketNotificationQueue& QueueConnector::getTxQueue() const
{
    return _txQueue;
}

void QueueConnector::wakeUpAllRxQueue()
{
    _rxQueue.wakeUpAll();
}

void QueueConnector::wakeUpAllTxQueue()
{
    _txQueue.wakeUpAll();
}

void QueueConnector::clearRx()
{
    _rxQueue.clear();
}

void QueueConnector::clearTx()
{
    _txQueue.clear();
}

unsigned long QueueConnector::getDroppedPacketCount() const
{
    return _dropped.load();
}

// Extra receive queues

void QueueConnector::addQueue(PacketNotificationQueue* queue)
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    addQueueUnsafe(queue);
}

void QueueConnector::removeQueue(PacketNotificationQueue* queue)
{
    Poco::FastMutex::ScopedLock lock(_queueMutex);
    removeQueueUnsafe(queue);
}

// Null is ignored. A queue added twice gets two entries, and removeQueueUnsafe() takes out one
// entry per call.
void QueueConnector::addQueueUnsafe(PacketNotificationQueue* queue)
{
    if (queue)
        _queues.push_back(queue);
}

// Does nothing for an unknown queue. pushRx() walks the list under the same mutex, so once a
// queue's last entry is gone no push can reach it, and its owner may destroy it.
void QueueConnector::removeQueueUnsafe(PacketNotificationQueue* queue)
{
    auto it = std::find(_queues.begin(), _queues.end(), queue);
    if (it != _queues.end())
        _queues.erase(it);
}

// Reading

std::shared_ptr<Packet> QueueConnector::receive()
{
    for (;;)
    {
        // A pass that yields nothing, by time-out or by a notification without a packet, just
        // starts another, so waking the queue does not get the caller out of this loop.
        if (auto packet = wait(_rxQueue, ReceivePassMilliseconds, false))
            return packet;
    }
}

std::shared_ptr<Packet> QueueConnector::waitReceive(long milliseconds)
{
    return wait(_rxQueue, milliseconds, true);
}

std::shared_ptr<Packet> QueueConnector::waitReceiveIf(long milliseconds,
                                                      const std::function<bool(const Packet&)>& accept)
{
    // Carries the reason for an empty result out of the lambda: true means a packet was there and
    // was left in place, false means that nothing was refused and the time-out below applies.
    bool refused = false;
    const auto notification = _rxQueue.waitIf(milliseconds, [&](const PacketNotificationQueue::Item& item) {
        const auto packet = item ? item->getPacket() : nullptr;
        // Notifications without a packet go as waitReceive() takes them.
        refused = packet && !accept(*packet);
        return !refused;
    });
    if (refused)
        return {};
    if (notification)
    {
        if (auto packet = notification->getPacket())
            return packet;
    }
    throw Poco::TimeoutException();
}

std::shared_ptr<Packet> QueueConnector::wait(PacketNotificationQueue& queue, long milliseconds, bool throwOnTimeout)
{
    // No notification and a notification without a packet end the same way, even before the time
    // is up: with the exception or with an empty pointer, as the caller chose.
    if (auto notification = queue.wait(milliseconds))
    {
        if (auto packet = notification->getPacket())
            return packet;
    }
    if (throwOnTimeout)
        throw Poco::TimeoutException();
    return {};
}

std::shared_ptr<Packet> QueueConnector::waitQueue(PacketNotificationQueue* queue, long milliseconds,
                                                  bool throwOnTimeout)
{
    validate(queue);
    return wait(*queue, milliseconds, throwOnTimeout);
}

void QueueConnector::validate(PacketNotificationQueue* queue)
{
    if (queue == nullptr)
    {
        poco_error(logger(), "Precondition Failed: NotificationQueue is null");
        throw Poco::NullPointerException("NotificationQueue");
    }
}

// Writing

void QueueConnector::send(std::shared_ptr<Packet> packet)
{
    // Failures of txImpl() reach the caller only when the transmit queue is off; otherwise the
    // worker logs them in onTxThreadCallback(). A packet dropped by a full queue throws nothing
    // and shows only in the drop count and the debug log.
    try
    {
        if (isTxQueueEnabled())
            pushTx(packet);
        else
            txImpl(packet);
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
        throw;
    }
}

void QueueConnector::routeRx(std::shared_ptr<Packet> packet)
{
    if (!packet)
        return;
    // Stamp before queueing, so that readers never see the packet change afterwards.
    setPacketProperties(packet);
    pushRx(packet);
    notifyRx(packet);
}

// Each call asks the pool for a notification of its own, while the packet behind it is shared by
// all the queues. The direction is 0 from pushRx() and 1 from pushTx().
bool QueueConnector::pushUnsafe(PacketNotificationQueue& queue, const std::shared_ptr<Packet>& packet,
                                int direction)
{
    // The test and the push under one lock of the queue.
    return queue.pushBelow(_notifications->make(packet, direction), _maxQueueItems);
}

void QueueConnector::pushRx(const std::shared_ptr<Packet>& packet)
{
    unsigned long dropped = 0;
    {
        Poco::FastMutex::ScopedLock lock(_queueMutex);
        for (auto* queue : _queues)
        {
            if (!pushUnsafe(*queue, packet, 0))
                ++dropped;
        }
    }
    // Counted after the mutex is released, so that logging does not hold up other pushes. A packet
    // counts once per full queue: refused by two of three queues, it adds 2.
    countDropped(dropped);
}

void QueueConnector::pushTx(const std::shared_ptr<Packet>& packet)
{
    unsigned long dropped = 0;
    {
        Poco::FastMutex::ScopedLock lock(_queueMutex);
        if (_txQueueEnabled.load() && !pushUnsafe(_txQueue, packet, 1))
            ++dropped;
    }
    countDropped(dropped);
}

void QueueConnector::countDropped(unsigned long dropped)
{
    if (dropped == 0)
        return;
    // fetch_add() returns the value before the addition, so 5 earlier drops and 2 new ones give 7,
    // whatever other threads add meanwhile.
    const unsigned long total = _dropped.fetch_add(dropped) + dropped;
    poco_debug(logger(), fmt::format("Queue full, packet dropped ({} dropped so far)", total));
    (void)total;
}

// Workers

void QueueConnector::startTxThread(long sleep)
{
    enableTxQueue(true);
    _txWorker.start(sleep);
}

void QueueConnector::stopTxThread()
{
    // Switched off first, so that send() goes straight to txImpl() instead of filling a queue that
    // no worker drains. Packets already queued are not cleared here.
    enableTxQueue(false);
    stopWorker(_txWorker, _txThread);
}

void QueueConnector::startRxThread(long sleep)
{
    _rxWorker.start(sleep);
}

void QueueConnector::stopRxThread()
{
    // The interrupt is used only when another thread stops the worker; from inside the receive
    // loop stopWorker() ignores it.
    stopWorker(_rxWorker, _rxThread, _rxInterrupt);
}

CallbackThread& QueueConnector::getRxCallbackThread()
{
    return _rxWorker.getCallbackThread();
}

const CallbackThread& QueueConnector::getRxCallbackThread() const
{
    return _rxWorker.getCallbackThread();
}

CallbackThread& QueueConnector::getTxCallbackThread()
{
    return _txWorker.getCallbackThread();
}

const CallbackThread& QueueConnector::getTxCallbackThread() const
{
    return _txWorker.getCallbackThread();
}

void QueueConnector::onTxThreadCallback()
{
    // Stored in every cycle, so that stopWorker() still recognises a worker that was restarted on
    // another thread.
    _txThread.store(std::this_thread::get_id());
    try
    {
        if (auto packet = wait(_txQueue, TxWaitMilliseconds, false))
            txImpl(packet);
    }
    catch (const Poco::Exception& e)
    {
        // The packet has already left the queue and is not put back; the next cycle goes on with
        // the one after it.
        poco_error(logger(), fmt::format("txImpl (thread) failed: {}", e.displayText()));
    }
}

void QueueConnector::onRxThreadCallback()
{
    _rxThread.store(std::this_thread::get_id());
    rxImpl();
}

void QueueConnector::txImpl(std::shared_ptr<Packet>)
{
    poco_warning(logger(), "txImpl default implementation, packet not sent");
}

void QueueConnector::rxImpl()
{
    poco_warning(logger(), "rxImpl default implementation, packet not received");
    // Keeps the worker loop from spinning and flooding the log with the warning.
    Poco::Thread::sleep(1000);
}

void QueueConnector::setRxInterrupt(std::function<void()> interrupt)
{
    _rxInterrupt = std::move(interrupt);
}

void QueueConnector::closeImpl()
{
    // Both calls are virtual, so a subclass's overrides run here, whereas stopWorkers() stops the
    // workers directly.
    stopRxThread();
    stopTxThread();
}

} // namespace tarvo::connector
