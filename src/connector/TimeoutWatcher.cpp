/*
 * Measures a wait against a fixed limit, comparing in microseconds and reporting in milliseconds.
 */
#include "connector/TimeoutWatcher.h"

namespace tarvo::connector {

TimeoutWatcher::TimeoutWatcher(unsigned long milliseconds)
    : _timeout(milliseconds)
    , _timeoutMicroseconds(static_cast<Poco::Clock::ClockDiff>(milliseconds) * 1000)
{
}

bool TimeoutWatcher::elapsed() const
{
    return _start.elapsed() > _timeoutMicroseconds;
}

unsigned long TimeoutWatcher::getRemaining() const
{
    const Poco::Clock::ClockDiff passed = _start.elapsed();
    if (passed > _timeoutMicroseconds)
        return 0;
    // Cannot wrap, as more passed time returned above. With a time-out of 100, 40900 microseconds
    // passed leave 60.
    return _timeout - static_cast<unsigned long>(passed / 1000);
}

unsigned long TimeoutWatcher::getTimeout() const
{
    return _timeout;
}

} // namespace tarvo::connector
