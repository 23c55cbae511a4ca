#include "connector/PacketNotificationQueue.h"

#include "connector/PacketNotification.h"

#include <Poco/Exception.h>

#include <chrono>

namespace tarvo::connector {

namespace {

void throwIfEmpty(const std::deque<PacketNotificationQueue::Item>& items, const char* operation)
{
    if (items.empty())
        throw Poco::InvalidAccessException("PacketNotificationQueue is empty", operation);
}

} // namespace

PacketNotificationQueue::PacketNotificationQueue() = default;

PacketNotificationQueue::~PacketNotificationQueue()
{
    clear();
}

void PacketNotificationQueue::push(Item notification)
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(notification));
    condition_.notify_one();
}

PacketNotificationQueue::Item PacketNotificationQueue::wait(long milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (items_.empty())
    {
        if (milliseconds > 0)
            condition_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
        if (items_.empty())
            return {};
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
}

bool PacketNotificationQueue::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
}

std::size_t PacketNotificationQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

PacketNotificationQueue::Item PacketNotificationQueue::front() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwIfEmpty(items_, "front");
    return items_.front();
}

void PacketNotificationQueue::pop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwIfEmpty(items_, "pop");
    items_.pop_front();
}

void PacketNotificationQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

void PacketNotificationQueue::wakeUpAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    condition_.notify_all();
}

} // namespace tarvo::connector
