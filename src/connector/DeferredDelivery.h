#pragma once

#include <functional>
#include <vector>

namespace tarvo::connector {

class Connector;

/// Moves the waits of open() and close() for their notification workers out of a lock.
///
/// A connector's open() returns once its notification worker has delivered events 1 and 2
/// (and whatever it had queued before), its close() once it has delivered events 3 and 4.
/// A caller that opens or closes while holding a lock that a slot may need (a slot that asks
/// the owner of the connector something under the same lock) would wait for that slot while
/// the slot waits for the lock. Such a caller makes a DeferredDelivery before it takes the
/// lock, covers the connectors it opens or closes under it, and lets the delivery go after
/// releasing it: open() and close() of a covered connector, called on the same thread while the
/// delivery lives, leave their waits to deliver(), which makes them, in the order the connectors
/// were covered, however long the slots take (the caller holds no lock then). Connectors that
/// are not covered (those a covered one opens inside itself) wait as usual.
///
/// Where deliver() cannot wait (on a connector's own notification worker, or for a worker that
/// waits for the calling thread) the events follow once that worker is free; the function
/// given to deliver() then runs after them.
///
/// A delivery belongs to the thread that made it; deliveries may nest. The caller keeps every
/// covered connector alive until deliver() has returned.
class DeferredDelivery
{
public:
    /// How a connector is covered.
    enum Cover : unsigned
    {
        /// The waits of its open() and close() are made by deliver().
        Defer = 0,
        /// Its worker delivers nothing until deliver(): the slots see the events of an open
        /// only once the caller has what it opened in place.
        Hold = 1,
        /// deliver() also waits for what its worker still has, when its open() or close()
        /// left nothing to wait for (an earlier close whose events are still on their way).
        Settle = 2
    };

    DeferredDelivery();
    /// deliver(), unless it was called.
    ~DeferredDelivery();

    DeferredDelivery(const DeferredDelivery&) = delete;
    DeferredDelivery& operator=(const DeferredDelivery&) = delete;

    /// Defers the waits of open() and close() of the connector from now on; covering it twice
    /// is covering it once (with both covers' flags).
    void cover(Connector& connector, unsigned how = Defer);
    /// Lets the held workers go and waits for the delivery that each covered connector's open()
    /// and close() left, once. `then` runs once all of it is delivered: here, with late false,
    /// or, where a wait could not be made, with late true, after the last of it (normally on
    /// the notification worker that delivered it).
    void deliver(std::function<void(bool late)> then = {}) noexcept;

    /// For Connector: true when a delivery of the calling thread covers the connector, which
    /// then has its wait made by that delivery.
    static bool defer(Connector& connector);

private:
    struct Covered
    {
        Connector* connector;
        unsigned how;
        bool deferred;
    };

    std::vector<Covered> _covered;
    DeferredDelivery* const _outer;
};

} // namespace tarvo::connector
