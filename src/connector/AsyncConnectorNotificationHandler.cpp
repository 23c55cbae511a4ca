#include "connector/AsyncConnectorNotificationHandler.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "connector/PacketNotification.h"
#include "connector/PacketNotificationPool.h"
#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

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

/// Which thread waits for which worker, across every handler of the process: a wait for a
/// worker that waits, directly or through other workers, for the waiting thread would never
/// end, and is not made. Two slots on two workers that close each other's connectors are the
/// case: the second of them to wait sees the first waiting for it.
class WorkerWaits
{
public:
    static WorkerWaits& instance()
    {
        static WorkerWaits& waits = utility::lasting(std::make_unique<WorkerWaits>());
        return waits;
    }

    /// Registers the calling thread as waiting for the worker (the thread id of the pass that
    /// runs it); false, and nothing registered, when that wait would close a circle.
    bool enter(const std::atomic<std::thread::id>& worker)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(_mutex);
        const std::atomic<std::thread::id>* next = &worker;
        for (std::size_t step = 0; next != nullptr && step <= _waiting.size(); ++step)
        {
            const std::thread::id running = next->load();
            if (running == self)
                return false;
            if (running == std::thread::id())
                break;
            const auto waiting = _waiting.find(running);
            next = waiting != _waiting.end() ? waiting->second : nullptr;
        }
        _waiting[self] = &worker;
        return true;
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _waiting.erase(std::this_thread::get_id());
    }

private:
    std::mutex _mutex;
    std::unordered_map<std::thread::id, const std::atomic<std::thread::id>*> _waiting;
};

} // namespace

AsyncConnectorNotificationHandler::AsyncConnectorNotificationHandler(Connector& connector)
    : ConnectorNotificationHandler(connector)
    , _thread([this] { onThreadCallback(); }, 0, "AsyncConnectorNotificationHandler")
    , _manager(_thread, false, true)
    , _notifications(PacketNotificationPool::instance())
    , _unlessHeld([this](const std::shared_ptr<PacketNotification>&) { return !_held.load(); })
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
        switchOff();
        resume();
        // The worker runs on this object: whatever its slots take, it ends here first.
        settle(Wait::UntilDelivered);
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
    runDueActions();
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

bool AsyncConnectorNotificationHandler::settle(Wait wait)
{
    // The worker cannot drain or stop itself: it goes on delivering what is queued once
    // the slot returns, and idles until the next switch-off from another thread.
    if (onWorkerThread())
        return _delivered.load() >= _accepted.load();
    unsigned long accepted = 0;
    {
        std::lock_guard<std::mutex> lock(_switchMutex);
        if (areSignalsEnabled() || !_manager.isRunning())
            return _delivered.load() >= _accepted.load() || !_manager.isRunning();
        // Switched off, nothing more is accepted: all there is to deliver is counted.
        accepted = _accepted.load();
    }
    if (!waitForDelivery(accepted, wait))
        return false;
    stopWhenDelivered();
    return true;
}

bool AsyncConnectorNotificationHandler::flush(Wait wait)
{
    if (onWorkerThread())
        return _delivered.load() >= _accepted.load();
    if (!_manager.isRunning())
        return true;
    return waitForDelivery(_accepted.load(), wait);
}

void AsyncConnectorNotificationHandler::stopWhenDelivered()
{
    {
        std::lock_guard<std::mutex> lock(_switchMutex);
        // Signals went on meanwhile, or on and off again with more to deliver: the switch-off
        // that follows stops the worker.
        if (areSignalsEnabled() || !_manager.isRunning() || _delivered.load() < _accepted.load())
            return;
        _manager.stop([this] { _queue.interrupt(); });
    }
    notifyWaiters();
    runDueActions();
}

bool AsyncConnectorNotificationHandler::waitForDelivery(unsigned long accepted, Wait wait)
{
    const auto delivered = [this, accepted] { return _delivered.load() >= accepted || !_manager.isRunning(); };
    if (delivered())
        return true;
    if (!WorkerWaits::instance().enter(_workerThread))
        return false;
    bool stalled = false;
    ++_deliveryWaiters;
    unsigned long progress = _delivered.load();
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(_deliveryMutex);
            if (_delivery.wait_for(lock, std::chrono::milliseconds(DrainStallMilliseconds), delivered))
                break;
        }
        const unsigned long now = _delivered.load();
        if (now == progress)
        {
            warnStalled();
            if (wait == Wait::WhileProgressing)
            {
                stalled = true;
                break;
            }
        }
        progress = now;
    }
    --_deliveryWaiters;
    WorkerWaits::instance().leave();
    return !stalled;
}

void AsyncConnectorNotificationHandler::warnStalled() const
{
    poco_warning(logger(), fmt::format("Signals: notification worker made no progress for {} ms, {} notifications left",
                                       DrainStallMilliseconds, _queue.size()));
}

void AsyncConnectorNotificationHandler::whenDelivered(std::function<void()> action)
{
    if (!action)
        return;
    {
        std::lock_guard<std::mutex> lock(_actionMutex);
        _actions.emplace_back(_accepted.load(), std::move(action));
        // Set before the count is read again below, so that the worker, which counts a
        // delivery before it looks at the flag, either sees the action or leaves it to us.
        _actionsPending.store(true);
    }
    runDueActions();
}

void AsyncConnectorNotificationHandler::runDueActions()
{
    if (!_actionsPending.load())
        return;
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(_actionMutex);
        const unsigned long delivered = _delivered.load();
        const bool running = _manager.isRunning();
        auto kept = _actions.begin();
        for (auto& entry : _actions)
        {
            if (entry.first <= delivered || !running)
                due.push_back(std::move(entry.second));
            else
                *kept++ = std::move(entry);
        }
        _actions.erase(kept, _actions.end());
        _actionsPending.store(!_actions.empty());
    }
    for (auto& action : due)
        action();
}

void AsyncConnectorNotificationHandler::hold()
{
    _held.store(true);
}

void AsyncConnectorNotificationHandler::resume()
{
    if (!_held.exchange(false))
        return;
    {
        std::lock_guard<std::mutex> lock(_deliveryMutex);
    }
    _delivery.notify_all();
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
        AsyncConnectorNotificationHandler& handler;
        ~Count()
        {
            ++handler._delivered;
            try
            {
                handler.runDueActions();
            }
            catch (...)
            {
                // Out of memory while taking the actions: they stay for the next delivery.
            }
        }
    } count{*this};
    onNotification(notification);
}

void AsyncConnectorNotificationHandler::handlePass()
{
    if (_queue.empty())
    {
        // Taken only while not held: a hold made while this wait runs keeps what comes.
        if (auto notification = _queue.waitIf(EmptyWaitMilliseconds, _unlessHeld))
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
        if (_held.load())
            return;
        // Only this worker takes from the queue: what it counted is still there.
        deliver(_queue.wait(0));
    }
}

void AsyncConnectorNotificationHandler::onThreadCallback()
{
    if (_held.load())
    {
        // Held: nothing is taken; a resume or a stop request (which wakes the queue, not this
        // wait) is noticed within one empty wait.
        std::unique_lock<std::mutex> lock(_deliveryMutex);
        _delivery.wait_for(lock, std::chrono::milliseconds(EmptyWaitMilliseconds), [this] { return !_held.load(); });
        return;
    }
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
