#pragma once

#include "connector/CallbackThread.h"
#include "connector/CallbackThreadManager.h"
#include "connector/ConnectorNotificationHandler.h"
#include "connector/PacketNotificationQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo::connector {

class PacketNotification;
class PacketNotificationPool;

/// Queues every notification of its connector and emits it from its own worker
/// "AsyncConnectorNotificationHandler" on the shared thread pool, in routing order, so
/// slots never run on the routing thread nor under any connector or property lock. What no
/// slot would see is not queued: a packet or event whose signals have no slot, while the
/// queue-level signal has none either, is dropped at once, so the worker is woken only for
/// what it delivers.
///
/// The worker handles its queue in passes of at most the trigger (25) notifications and
/// reports the backlog through the connector's queue-level signal whenever it drains
/// past a multiple of the trigger (including 0).
///
/// Switching signals off first lets the worker deliver every notification accepted
/// before the switch, then stops it; flush() lets it deliver what was accepted before the
/// call and leaves the signals on. Nothing accepted is ever dropped: a wait that ends before
/// the worker has delivered leaves the worker running, switched off, until it has, and what
/// whenDelivered() put behind those notifications runs right after them. Neither wait hangs
/// on itself:
/// - called on the worker itself (a slot that closes its own connector), or where the worker
///   waits, through the waits of other handlers' workers, for the calling thread (two slots on
///   two workers that close each other's connectors), the wait is not made: the worker
///   delivers the rest once its slot returns;
/// - with no worker running (never started, or its start failed) there is nothing to wait for;
/// - Wait::WhileProgressing (what enableSignals(false) and a connector that closes on its own
///   use: the caller may hold a lock a slot needs) gives up with a warning when the worker
///   makes no progress for DrainStallMilliseconds; Wait::UntilDelivered (a caller that holds
///   no lock: a DeferredDelivery, the handler's end) logs that warning and goes on waiting.
///
/// hold() keeps the worker from taking notifications (they queue as usual) until resume():
/// an owner that opens the connector under its lock lets the slots see the events of the open
/// only once it holds what it opened.
class AsyncConnectorNotificationHandler : public ConnectorNotificationHandler
{
public:
    static constexpr long EmptyWaitMilliseconds = 100;
    static constexpr long DrainStallMilliseconds = 1000;

    explicit AsyncConnectorNotificationHandler(Connector& connector);
    /// Switches signals off, lets the worker deliver what is queued however long its slots
    /// take (the worker runs on this object), then stops it.
    ~AsyncConnectorNotificationHandler() override;

    void enableSignals(bool on) override;
    void routeRx(std::shared_ptr<Packet> packet) override;
    void routeTx(std::shared_ptr<Packet> packet) override;
    void routeEvent(unsigned long event) override;

    /// How long a wait for the worker goes on.
    enum class Wait
    {
        /// Until the worker has delivered, or makes no progress for DrainStallMilliseconds.
        WhileProgressing,
        /// Until the worker has delivered, however long its slots take.
        UntilDelivered
    };

    /// The two halves of enableSignals(false), for a caller that holds a lock a slot may
    /// need (the connector mutex while it closes): switchOff() only stops accepting
    /// notifications (call it under the lock), settle() then delivers what was accepted and
    /// stops the worker, if signals are still off (call it after releasing the lock). True
    /// when everything accepted is delivered; false when the wait was not made or gave up, and
    /// the worker delivers the rest on its own.
    void switchOff();
    bool settle(Wait wait = Wait::WhileProgressing);
    /// Waits until the worker has delivered every notification accepted before the call;
    /// the signals stay as they are. True when it has.
    bool flush(Wait wait = Wait::WhileProgressing);
    /// Runs the action once every notification accepted before the call is delivered: on the
    /// calling thread when it already is (or no worker runs), otherwise on the worker right
    /// after the last of them, with no lock of the handler held. The action must not throw.
    void whenDelivered(std::function<void()> action);

    /// Keeps the worker from taking notifications until resume(); they are accepted and
    /// queued as usual.
    void hold();
    void resume();

    /// Queues a notification while signals are on; drops it otherwise.
    void enqueue(std::shared_ptr<PacketNotification> notification);

    /// Emits one notification on the calling thread.
    void onNotification(const std::shared_ptr<PacketNotification>& notification);
    /// One worker pass.
    void onThreadCallback();

    /// The backlog, for diagnostics.
    std::size_t queueSize() const;

private:
    bool onWorkerThread() const;
    void setFlag(bool on);
    /// Waits until the worker has delivered `accepted` notifications in all or it stops;
    /// false when it has not: the wait would be for the calling thread itself, or, with
    /// Wait::WhileProgressing, the worker made no progress for DrainStallMilliseconds. Holds
    /// no lock of the handler while it logs.
    bool waitForDelivery(unsigned long accepted, Wait wait);
    /// The warning about a worker that made no progress; logged with no lock held.
    void warnStalled() const;
    /// Wakes the threads in waitForDelivery and a held worker, if there are any.
    void notifyWaiters();
    /// Stops the worker once it has delivered all it accepted while signals are off.
    void stopWhenDelivered();
    /// Runs the actions of whenDelivered() that are due (all of them once no worker runs).
    void runDueActions();
    void handlePass();
    void deliver(const std::shared_ptr<PacketNotification>& notification);

    PacketNotificationQueue _queue;
    CallbackThread _thread;
    CallbackThreadManager _manager;

    std::mutex _switchMutex;  // serialises switches made from outside the worker
    std::mutex _routeMutex;   // makes "signals on? then queue" atomic against a switch-off
    std::mutex _deliveryMutex;
    std::condition_variable _delivery;
    std::atomic<int> _deliveryWaiters{0};
    std::atomic<std::thread::id> _workerThread{};
    std::atomic<unsigned long> _accepted{0};  // queued, counted under _routeMutex
    std::atomic<unsigned long> _delivered{0}; // emitted, in queue order
    std::atomic<bool> _held{false};
    std::mutex _actionMutex;
    std::vector<std::pair<unsigned long, std::function<void()>>> _actions; // after that many delivered
    std::atomic<bool> _actionsPending{false};
    std::shared_ptr<PacketNotificationPool> _notifications;
    /// What the worker's wait on an empty queue asks before it takes a notification.
    const std::function<bool(const std::shared_ptr<PacketNotification>&)> _unlessHeld;
};

} // namespace tarvo::connector
