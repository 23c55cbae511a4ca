#pragma once

#include "connector/CallbackThread.h"
#include "connector/CallbackThreadManager.h"
#include "connector/ConnectorNotificationHandler.h"
#include "connector/PacketNotificationQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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
/// call and leaves the signals on. Neither wait hangs:
/// - called on the worker itself (a slot that closes its own connector), a switch-off only
///   clears the flag and a flush returns at once; the worker delivers the rest after the
///   slot returns and, switched off, keeps idling until the next switch-off from another
///   thread, or the handler's end;
/// - with no worker running (never started, or its start failed) there is nothing to wait for;
/// - when the worker makes no progress for DrainStallMilliseconds (a slot blocked, for
///   example on the connector mutex that the caller holds), it gives up with a warning;
///   what is still queued stays queued for the next switch-on.
class AsyncConnectorNotificationHandler : public ConnectorNotificationHandler
{
public:
    static constexpr long EmptyWaitMilliseconds = 100;
    static constexpr long DrainStallMilliseconds = 1000;

    explicit AsyncConnectorNotificationHandler(Connector& connector);
    /// Switches signals off (delivering what is queued), then stops the worker.
    ~AsyncConnectorNotificationHandler() override;

    void enableSignals(bool on) override;
    void routeRx(std::shared_ptr<Packet> packet) override;
    void routeTx(std::shared_ptr<Packet> packet) override;
    void routeEvent(unsigned long event) override;

    /// The two halves of enableSignals(false), for a caller that holds a lock a slot may
    /// need (the connector mutex while it closes): switchOff() only stops accepting
    /// notifications (call it under the lock), settle() then delivers what was accepted and
    /// stops the worker, if signals are still off (call it after releasing the lock).
    void switchOff();
    void settle();
    /// Waits until the worker has delivered every notification accepted before the call;
    /// the signals stay as they are.
    void flush();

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
    /// Waits until the worker has delivered `accepted` notifications in all, it stops, or it
    /// makes no progress for DrainStallMilliseconds; false in the last case. Logs nothing: its
    /// callers may hold a lock.
    bool waitForDelivery(unsigned long accepted);
    /// The warning about a worker that made no progress; logged with no lock held.
    void warnStalled() const;
    /// Wakes the threads in waitForDelivery, if there are any.
    void notifyWaiters();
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
    std::shared_ptr<PacketNotificationPool> _notifications;
};

} // namespace tarvo::connector
