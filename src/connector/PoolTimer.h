#pragma once

#include <functional>
#include <memory>

namespace Poco {
class ThreadPool;
}

namespace tarvo::connector {

/// A one-shot timer whose callback runs on a thread pool, for timers that are re-armed and
/// stopped with every telegram.
///
/// start() arms the timer for its interval; starting an armed timer re-arms it for a full
/// interval. Each start fires at most once. After stop() returns, the start it ended fires no
/// more, and a callback that ran at that moment has returned (unless stop() comes from the
/// callback itself). Unlike Poco::Timer, neither start() nor stop() waits for a pool thread: the
/// pool run that waits out the interval stays with the timer while it is re-armed. The
/// destruction wakes it to give its thread back at once, and so does a stop of a timer whose
/// interval is longer than WakeOnStopMilliseconds (unless a start came first); a stopped timer
/// of a shorter interval keeps its run until the deadline it was armed for, so that a stop and
/// the next start cost no wake-up of a pool thread.
class PoolTimer
{
public:
    static constexpr long WakeOnStopMilliseconds = 10000;

    explicit PoolTimer(long milliseconds);
    /// As stop(); the pool run is told to end at once, and the destructor waits until it has
    /// ended (unless it runs in the timer's own callback, whose run ends after it).
    ~PoolTimer();

    PoolTimer(const PoolTimer&) = delete;
    PoolTimer& operator=(const PoolTimer&) = delete;

    /// Arms the timer: `callback` runs on a thread of `pool` once the interval has passed.
    /// When no run of this timer waits on the pool, one is started there; what the pool's
    /// start throws (Poco::NoThreadAvailableException) leaves the timer stopped.
    void start(std::function<void()> callback, Poco::ThreadPool& pool);
    void stop();
    bool isArmed() const;
    long getInterval() const;

private:
    class Run;
    std::shared_ptr<Run> _run;
};

/// Arms the timer with the callback on the shared thread pool (CallbackThreadManager's).
PoolTimer& startTimer(PoolTimer& timer, std::function<void()> callback);

} // namespace tarvo::connector
