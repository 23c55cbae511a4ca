#pragma once

#include "VanticLogDelivery.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// The deliveries of the callback outputs whose threads were not joined yet: the current
/// output's, when it is a callback, and those of the callbacks replaced since. One object of the
/// process keeps them (tarvo_logger.cpp); the waits are its own, so that they can be shortened.
///
/// A set-up (replace) returns once the callbacks it replaced are called no more: it waits, up to
/// flushWait, until each has had the lines queued for it, and abandons the deliveries that have
/// not, dropping their lines. Where it cannot wait (on a delivery thread, where the wait could be
/// for its own thread, and in a handler of an access port, where a callback may wait for that
/// handler) it abandons them at once. A call of an old callback that runs while it gives up
/// goes on, and is the last: the new callback's first call waits for it (VanticLogDelivery).
class VanticLogDeliveries
{
public:
    using Clock = VanticLogDelivery::Clock;
    using Install = std::function<void()>;

    VanticLogDeliveries(std::chrono::milliseconds flushWait, std::chrono::milliseconds exitWait);
    /// Only for an object whose deliveries were all joined or abandoned: a thread still running
    /// keeps its own delivery.
    ~VanticLogDeliveries() = default;

    VanticLogDeliveries(const VanticLogDeliveries&) = delete;
    VanticLogDeliveries& operator=(const VanticLogDeliveries&) = delete;

    /// Starts the delivery of a callback output (null for an output that is no callback) after
    /// the last one started, runs install, records the delivery and tells the one it replaced to
    /// end, all under one lock, so that the record follows the installs in their order; then
    /// lets every delivery replaced have its lines or abandons it, as the class says. Returns the
    /// number of lines dropped thereby. After endOfProcess a callback output is not set up at all
    /// (install is not run) and 0 is returned.
    std::size_t replace(std::shared_ptr<VanticLogDelivery> delivery, const Install& install);

    /// The end of the process: the current callback gets the lines still queued for it, for
    /// exitWait at most; then every delivery left is abandoned and its thread left to the end of
    /// the process. Later set-ups of a callback do nothing.
    void endOfProcess();

private:
    /// Joins each replaced delivery that makes its last call before the deadline (an abandoned
    /// one only when it has made it already) and abandons the others; the lines dropped.
    std::size_t flush(Clock::time_point deadline);
    void retire(std::shared_ptr<VanticLogDelivery> delivery);

    const std::chrono::milliseconds _flushWait;
    const std::chrono::milliseconds _exitWait;

    std::mutex _mutex;
    std::shared_ptr<VanticLogDelivery> _current;
    std::vector<std::shared_ptr<VanticLogDelivery>> _ended;
    /// The delivery started last, which the next one follows.
    std::weak_ptr<VanticLogDelivery> _latest;
    bool _closed = false;
};
