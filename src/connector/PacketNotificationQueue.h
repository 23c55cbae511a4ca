#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace tarvo::connector {

class PacketNotification;

/// Unbounded, thread-safe first-in, first-out hand-over of packet and event notifications.
/// Limits and on/off switches are the business of its users.
class PacketNotificationQueue
{
public:
    using Item = std::shared_ptr<PacketNotification>;

    PacketNotificationQueue();
    ~PacketNotificationQueue();

    PacketNotificationQueue(const PacketNotificationQueue&) = delete;
    PacketNotificationQueue& operator=(const PacketNotificationQueue&) = delete;

    /// Appends at the back and wakes one waiting thread.
    void push(Item notification);
    /// Takes the oldest item, waiting once for at most the given time when the queue is empty.
    /// An empty result means nothing could be taken in this pass (time-out, wakeUpAll, a
    /// spurious wake-up or another consumer that was faster).
    Item wait(long milliseconds);

    bool empty() const;
    std::size_t size() const;
    /// The oldest item, which stays queued. Throws Poco::InvalidAccessException on an empty queue.
    Item front() const;
    /// Removes the oldest item. Throws Poco::InvalidAccessException on an empty queue.
    void pop();
    void clear();
    /// Wakes every thread waiting in wait() without adding anything.
    void wakeUpAll();

private:
    std::deque<Item> items_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
};

} // namespace tarvo::connector
