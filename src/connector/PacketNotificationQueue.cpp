/*
 * Hands notifications from producers to consumers through a ring buffer under one mutex. push()
 * and pushBelow() append and then signal the condition; wait() and waitIf() share waitFor(), which
 * spins briefly, sleeps if need be and takes the item at head_. The item count is mirrored in
 * available_ so that spinning needs no lock. wakeUpAll() and interrupt() end waits without an
 * item, through a counter and a one-shot flag.
 */
#include "connector/PacketNotificationQueue.h"

#include "connector/PacketNotification.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>

namespace tarvo::connector {

PacketNotificationQueue::PacketNotificationQueue() = default;

PacketNotificationQueue::~PacketNotificationQueue()
{
    clear();
}

void PacketNotificationQueue::throwIfEmpty(const char* operation) const
{
    if (isEmpty())
        throw Poco::InvalidAccessException("PacketNotificationQueue is empty", operation);
}

void PacketNotificationQueue::pushBack(Item item)
{
    // Also true for the first push, when both are 0, so the modulo below never divides by zero.
    if (count_ == ring_.size())
    {
        // Unrolls the items so that the oldest lands in slot 0: with 16 slots and head_ 3, slot 3
        // moves to 0 and slot 0 to 13.
        std::vector<Item> larger(std::max<std::size_t>(16, ring_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i)
            larger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(larger);
        head_ = 0;
    }
    ring_[(head_ + count_) % ring_.size()] = std::move(item);
    ++count_;
    available_.store(count_, std::memory_order_release);
}

void PacketNotificationQueue::popFront()
{
    // Drops the queue's share now; otherwise the slot would keep the notification alive until it
    // is overwritten.
    ring_[head_].reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    available_.store(count_, std::memory_order_release);
    if (count_ == 0)
    {
        head_ = 0;
        // A ring of exactly 1024 slots stays; one of 2048 is released, and the next push starts
        // again at 16.
        if (ring_.size() > LargeRing)
            ring_ = std::vector<Item>();
    }
}

void PacketNotificationQueue::push(Item notification)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pushBack(std::move(notification));
    }
    condition_.notify_one();
}

bool PacketNotificationQueue::pushBelow(Item notification, std::size_t limit)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ >= limit)
            return false;
        pushBack(std::move(notification));
    }
    condition_.notify_one();
    return true;
}

void PacketNotificationQueue::spinForItem() const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(SpinMicroseconds);
    // A hint only: another consumer may take the item first, so waitFor() tests again under the
    // mutex.
    while (available_.load(std::memory_order_acquire) == 0)
    {
        for (int i = 0; i < 32; ++i)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

template <typename Accept>
PacketNotificationQueue::Item PacketNotificationQueue::waitFor(long milliseconds, const Accept& accept)
{
    if (milliseconds > 0)
        spinForItem();
    std::unique_lock<std::mutex> lock(mutex_);
    if (isEmpty())
    {
        // An interrupt() that came before this call skips the sleep.
        if (milliseconds > 0 && !interrupted_)
        {
            // One wait, ended only by an item, interrupt(), wakeUpAll() or the time: a wake-up
            // of the condition alone (a spurious one, or a push whose item another thread took)
            // goes on waiting instead of reading as the time-out.
            const unsigned long wakeUps = wakeUps_;
            condition_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                                  [this, wakeUps] { return !isEmpty() || interrupted_ || wakeUps_ != wakeUps; });
        }
        if (isEmpty())
        {
            // Cleared on an empty result only: a call that finds an item leaves the flag to end a
            // later wait.
            interrupted_ = false;
            return {};
        }
    }
    // If accept throws, the item is still queued, since it is moved out only afterwards.
    if (!accept(oldest()))
        return {};
    Item item = std::move(oldest());
    popFront();
    return item;
}

PacketNotificationQueue::Item PacketNotificationQueue::wait(long milliseconds)
{
    return waitFor(milliseconds, [](const Item&) { return true; });
}

PacketNotificationQueue::Item PacketNotificationQueue::waitIf(long milliseconds,
                                                              const std::function<bool(const Item&)>& accept)
{
    return waitFor(milliseconds, accept);
}

bool PacketNotificationQueue::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return isEmpty();
}

std::size_t PacketNotificationQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

PacketNotificationQueue::Item PacketNotificationQueue::front() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwIfEmpty("front");
    // Copied under the mutex, but front() and pop() are two steps: with several consumers, pop()
    // may remove a different item.
    return ring_[head_];
}

void PacketNotificationQueue::pop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwIfEmpty("pop");
    popFront();
}

void PacketNotificationQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (!isEmpty())
        popFront();
}

void PacketNotificationQueue::wakeUpAll()
{
    // Counted under the mutex, so that a waiter between its test and its wait is not missed; the
    // woken threads then find the mutex free.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakeUps_;
    }
    condition_.notify_all();
}

void PacketNotificationQueue::interrupt()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    condition_.notify_all();
}

} // namespace tarvo::connector
