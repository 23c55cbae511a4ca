#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::connector {

class PacketNotification;

/// Unbounded, thread-safe first-in, first-out hand-over of packet and event notifications.
/// Limits and on/off switches are the business of its users.
///
/// The items live in a ring that grows by doubling and keeps its room, so that a steady flow
/// of notifications allocates nothing; a ring grown past LargeRing items gives its room back
/// when it runs empty.
///
/// A timed wait on an empty queue first watches it for SpinMicroseconds before it sleeps:
/// notifications come in bursts, and a thread woken from its sleep takes far longer than that
/// to run again.
class PacketNotificationQueue
{
public:
    using Item = std::shared_ptr<PacketNotification>;

    PacketNotificationQueue();
    ~PacketNotificationQueue();

    PacketNotificationQueue(const PacketNotificationQueue&) = delete;
    PacketNotificationQueue& operator=(const PacketNotificationQueue&) = delete;

    static constexpr std::size_t LargeRing = 1024;
    static constexpr long SpinMicroseconds = 20;

    /// Appends at the back and wakes one waiting thread (after the lock is released, so that
    /// the woken thread does not run into it).
    void push(Item notification);
    /// push() while fewer than limit items are queued, checked under the same lock; false
    /// (and nothing queued) otherwise.
    bool pushBelow(Item notification, std::size_t limit);
    /// Takes the oldest item, waiting once for at most the given time when the queue is empty.
    /// An empty result means nothing could be taken in this pass (time-out, wakeUpAll, a
    /// spurious wake-up or another consumer that was faster).
    Item wait(long milliseconds);
    /// wait() that takes the oldest item only when `accept` says so; `accept` is asked under
    /// the queue's mutex (so two consumers never both take or both skip an item) and must not
    /// use the queue. A refused item stays the oldest, and the result is empty.
    Item waitIf(long milliseconds, const std::function<bool(const Item&)>& accept);

    bool empty() const;
    std::size_t size() const;
    /// The oldest item, which stays queued. Throws Poco::InvalidAccessException on an empty queue.
    Item front() const;
    /// Removes the oldest item. Throws Poco::InvalidAccessException on an empty queue.
    void pop();
    void clear();
    /// Wakes every thread waiting in wait() without adding anything.
    void wakeUpAll();
    /// Ends the wait on the empty queue that runs, or else the next one, at once (an empty
    /// result); once. For the one worker that takes from the queue, when it is asked to stop.
    void interrupt();

private:
    // Ring operations; the caller holds the mutex.
    bool isEmpty() const { return count_ == 0; }
    Item& oldest() { return ring_[head_]; }
    void pushBack(Item item);
    void popFront();
    void throwIfEmpty(const char* operation) const;
    /// Watches the item count, without the lock, until an item comes or the spin time is over.
    void spinForItem() const;
    /// The one wait of wait() and waitIf().
    template <typename Accept>
    Item waitFor(long milliseconds, const Accept& accept);

    std::vector<Item> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    // count_ for spinForItem(); written under the mutex.
    std::atomic<std::size_t> available_{0};
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    bool interrupted_ = false; // under the mutex
    unsigned long wakeUps_ = 0; // calls of wakeUpAll(), under the mutex
};

} // namespace tarvo::connector
