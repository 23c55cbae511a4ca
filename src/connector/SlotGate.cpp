#include "connector/SlotGate.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace tarvo::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.SlotGate");
    return instance;
}

constexpr long WarnAfterMilliseconds = 1000;

} // namespace

bool SlotGate::enter()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_open)
        return false;
    _callers.push_back(std::this_thread::get_id());
    return true;
}

void SlotGate::leave()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_callers.begin(), _callers.end(), std::this_thread::get_id());
        if (it != _callers.end())
            _callers.erase(it);
    }
    _idle.notify_all();
}

void SlotGate::close()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(_mutex);
    _open = false;
    auto othersRunning = [this, self] {
        return std::any_of(_callers.begin(), _callers.end(), [self](std::thread::id id) { return id != self; });
    };
    long waited = 0;
    while (!_idle.wait_for(lock, std::chrono::milliseconds(WarnAfterMilliseconds), [&] { return !othersRunning(); }))
    {
        waited += WarnAfterMilliseconds;
        poco_warning(logger(), fmt::format("Still waiting for a running slot call after {} ms", waited));
    }
}

bool SlotGate::isOpen() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _open;
}

} // namespace tarvo::connector
