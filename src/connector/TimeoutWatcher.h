#pragma once

#include <Poco/Clock.h>

namespace tarvo::connector {

/// A started clock with a time-out in milliseconds. It runs on the monotonic clock, so
/// a change of the wall-clock time neither stretches nor cuts a wait.
class TimeoutWatcher
{
public:
    explicit TimeoutWatcher(unsigned long milliseconds);

    /// True once the time since the start is strictly greater than the time-out.
    bool elapsed() const;
    /// 0 once elapsed; otherwise the time-out minus the whole milliseconds passed.
    unsigned long getRemaining() const;
    unsigned long getTimeout() const;

private:
    unsigned long _timeout;
    Poco::Clock _start;
    Poco::Clock::ClockDiff _timeoutMicroseconds;
};

} // namespace tarvo::connector
