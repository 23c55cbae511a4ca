/*
 * Tracks the calls running through a gate by thread id, so that close() can refuse new ones and
 * wait for those inside. enter() tests _open and records the caller under one lock, so a call is
 * either refused or seen by close(); leave() removes the entry and wakes the waiter.
 */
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

/// How many calls through gates the thread is inside; they nest.
thread_local int callDepth = 0;

} // namespace

SlotGate::SlotGate(Rule rule)
    : _rule(rule)
{
}

bool SlotGate::insideACall()
{
    return callDepth > 0;
}

bool SlotGate::enter()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_open)
        return false;
    _callers.push_back(std::this_thread::get_id());
    ++callDepth;
    return true;
}

void SlotGate::leave()
{
    --callDepth;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Nested calls have one entry per level, so only one is erased and the outer call stays
        // listed.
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
    if (_rule == InsideACallNoWait && insideACall())
        return;
    // The closing thread's own entries are left out, since waiting for them would never end: with
    // callers A, A and B, a close from A waits only for B.
    auto othersRunning = [this, self] {
        return std::any_of(_callers.begin(), _callers.end(), [self](std::thread::id id) { return id != self; });
    };
    long waited = 0;
    while (!_idle.wait_for(lock, std::chrono::milliseconds(WarnAfterMilliseconds), [&] { return !othersRunning(); }))
    {
        waited += WarnAfterMilliseconds;
        // Logged without the gate's lock, which the call it waits for needs to leave.
        lock.unlock();
        poco_warning(logger(), fmt::format("Still waiting for a running slot call after {} ms", waited));
        lock.lock();
    }
}

bool SlotGate::isOpen() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _open;
}

} // namespace tarvo::connector
