#include "connector/AsyncConnectorNotificationHandler.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "connector/PacketNotification.h"
#include "connector/PacketNotificationPool.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace tarvo::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.ConnectorNotificationHandler");
    return instance;
}

/// Marks the calling thread as the worker for the length of one pass.
class WorkerMark
{
public:
    explicit WorkerMark(std::atomic<std::thread::id>& worker)
        : _worker(worker)
    {
        _worker.store(std::this_thread::get_id());
    }
    ~WorkerMark() { _worker.store(std::thread::id()); }

private:
    std::atomic<std::thread::id>& _worker;
};

} // namespace

AsyncConnectorNotificationHandler::AsyncConnectorNotificationHandler(Connector& connector)
    : ConnectorNotificationHandler(connector)
    , _thread([this] { onThreadCallback(); }, 0, "AsyncConnectorNotificationHandler")
    , _manager(_thread, false, true)
    , _notifications(PacketNotificationPool::instance())
{
    // A pass that finds nothing to do waits in the queue, so the loop never spins; a yield
    // after every pass would only add a system call to every notification.
    _thread.setYield(false);
}

AsyncConnectorNotificationHandler::~AsyncConnectorNotificationHandler()
{
    if (onWorkerThread())
    {
        poco_error(logger(), "Connector destroyed from one of its own signal handlers; its notification worker "
                             "cannot wait for itself");
    }
    try
    {
        enableSignals(false);
    }
    catch (...)
    {
    }
    try
    {
        _manager.stop([this] { _queue.interrupt(); });
    }
    catch (...)
    {
    }
}

bool AsyncConnectorNotificationHandler::onWorkerThread() const
{
    return _workerThread.load() == std::this_thread::get_id();
}

void AsyncConnectorNotificationHandler::setFlag(bool on)
{
    std::lock_guard<std::mutex> lock(_routeMutex);
    ConnectorNotificationHandler::enableSignals(on);
}

void AsyncConnectorNotificationHandler::enableSignals(bool on)
{
    if (!on)
    {
        switchOff();
        settle();
        return;
    }
    if (onWorkerThread())
    {
        // The worker is running: it only has to accept notifications again.
        setFlag(true);
        return;
    }
    std::lock_guard<std::mutex> lock(_switchMutex);
    setFlag(true);
    if (!_manager.isRunning())
    {
        try
        {
            _manager.start();
        }
        catch (...)
        {
            setFlag(false);
            throw;
        }
    }
}

void AsyncConnectorNotificationHandler::switchOff()
{
    setFlag(false);
}

void AsyncConnectorNotificationHandler::settle()
{
    // The worker cannot drain or stop itself: it goes on delivering what is queued once
    // the slot returns, and idles until the next switch-off from another thread.
    if (onWorkerThread())
        return;
    bool delivered = true;
    {
        std::lock_guard<std::mutex> lock(_switchMutex);
        if (areSignalsEnabled() || !_manager.isRunning())
            return;
        // Switched off, nothing more is accepted: all there is to deliver is counted.
        delivered = waitForDelivery(_accepted.load());
        _manager.stop([this] { _queue.interrupt(); });
        notifyWaiters();
    }
    if (!delivered)
        warnStalled();
}

void AsyncConnectorNotificationHandler::flush()
{
    if (onWorkerThread() || !_manager.isRunning())
        return;
    if (!waitForDelivery(_accepted.load()))
        warnStalled();
}

bool AsyncConnectorNotificationHandler::waitForDelivery(unsigned long accepted)
{
    const auto delivered = [this, accepted] { return _delivered.load() >= accepted || !_manager.isRunning(); };
    if (delivered())
        return true;
    bool stalled = false;
    ++_deliveryWaiters;
    unsigned long progress = _delivered.load();
    {
        std::unique_lock<std::mutex> lock(_deliveryMutex);
        while (!_delivery.wait_for(lock, std::chrono::milliseconds(DrainStallMilliseconds), delivered))
        {
            const unsigned long now = _delivered.load();
            if (now == progress)
            {
                stalled = true;
                break;
            }
            progress = now;
        }
    }
    --_deliveryWaiters;
    return !stalled;
}

void AsyncConnectorNotificationHandler::warnStalled() const
{
    poco_warning(logger(), fmt::format("Signals: notification worker made no progress for {} ms, {} notifications left",
                                       DrainStallMilliseconds, _queue.size()));
}

void AsyncConnectorNotificationHandler::notifyWaiters()
{
    if (_deliveryWaiters.load() == 0)
        return;
    {
        // Taken once, so that a waiter between its test and its wait cannot miss the news.
        std::lock_guard<std::mutex> lock(_deliveryMutex);
    }
    _delivery.notify_all();
}

void AsyncConnectorNotificationHandler::enqueue(std::shared_ptr<PacketNotification> notification)
{
    if (!areSignalsEnabled())
        return;
    std::lock_guard<std::mutex> lock(_routeMutex);
    if (!areSignalsEnabled())
        return;
    _queue.push(std::move(notification));
    ++_accepted;
}

void AsyncConnectorNotificationHandler::routeRx(std::shared_ptr<Packet> packet)
{
    if (areSignalsEnabled() && isRxHeard())
        enqueue(_notifications->make(std::move(packet), 0));
}

void AsyncConnectorNotificationHandler::routeTx(std::shared_ptr<Packet> packet)
{
    if (areSignalsEnabled() && isTxHeard())
        enqueue(_notifications->make(std::move(packet), 1));
}

void AsyncConnectorNotificationHandler::routeEvent(unsigned long event)
{
    if (areSignalsEnabled() && isEventHeard())
        enqueue(_notifications->make(event));
}

void AsyncConnectorNotificationHandler::onNotification(const std::shared_ptr<PacketNotification>& notification)
{
    if (!notification)
        return;
    if (notification->isEventNotification())
        emitRouteEvent(notification->getEvent());
    else if (notification->getDirection() == 0)
        emitRouteRx(notification->getPacket());
    else if (notification->getDirection() == 1)
        emitRouteTx(notification->getPacket());
}

std::size_t AsyncConnectorNotificationHandler::queueSize() const
{
    return _queue.size();
}

void AsyncConnectorNotificationHandler::deliver(const std::shared_ptr<PacketNotification>& notification)
{
    if (!notification)
        return;
    /// Counts the notification as delivered also when a slot throws.
    struct Count
    {
        std::atomic<unsigned long>& delivered;
        ~Count() { ++delivered; }
    } count{_delivered};
    onNotification(notification);
}

void AsyncConnectorNotificationHandler::handlePass()
{
    if (_queue.empty())
    {
        if (auto notification = _queue.wait(EmptyWaitMilliseconds))
            deliver(notification);
        return;
    }
    const int trigger = getQueueSignalTrigger();
    const auto size = static_cast<long>(_queue.size());
    int previous = getPreviousQueueSize();
    const long count = std::min<long>(size, trigger);
    long level = size;
    for (long i = 0; i < count; ++i)
    {
        --level;
        if (level % trigger == 0 && level != previous)
        {
            poco_warning(logger(), fmt::format("Queue Signal now {} was {}", level, previous));
            routeQueueSignal(static_cast<int>(level), previous);
            previous = static_cast<int>(level);
            setPreviousQueueSize(previous);
        }
        // Only this worker takes from the queue: what it counted is still there.
        deliver(_queue.wait(0));
    }
}

void AsyncConnectorNotificationHandler::onThreadCallback()
{
    WorkerMark mark(_workerThread);
    try
    {
        handlePass();
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), fmt::format("onSignal: {}", e.displayText()));
    }
    catch (const std::exception& e)
    {
        poco_error(logger(), fmt::format("onSignal: {}", e.what()));
    }
    catch (...)
    {
        poco_error(logger(), "onSignal: unhandled exception");
    }
    notifyWaiters();
}

} // namespace tarvo::connector
