#include "connector/PoolTimer.h"

#include "connector/CallbackThreadManager.h"

#include <Poco/ErrorHandler.h>
#include <Poco/Exception.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tarvo::connector {

/// The state of one timer and the pool run that waits for it. The run holds a share of it,
/// so that it may end after the timer is gone.
class PoolTimer::Run : public Poco::Runnable
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Run(long milliseconds) : interval(milliseconds) {}

    void run() override;

    /// Waits until no callback runs, unless the caller is that callback.
    void waitCallbackEnded(std::unique_lock<std::mutex>& lock)
    {
        if (firing && firingThread != std::this_thread::get_id())
            ended.wait(lock, [this] { return !firing; });
    }

    const long interval;
    std::mutex mutex;
    std::condition_variable wake;  // the run: armed anew or closing
    std::condition_variable ended; // a stop: the callback returned; the destruction: the run ended
    // Under the mutex:
    std::function<void()> callback;
    Clock::time_point deadline;
    bool armed = false;
    bool waiting = false; // a pool run of this timer has been started and not yet ended
    bool closing = false;
    bool firing = false;
    std::thread::id firingThread;
    std::shared_ptr<Run> keep; // handed to the pool run that is being started

private:
    void invoke(const std::function<void()>& due);
};

void PoolTimer::Run::run()
{
    std::shared_ptr<Run> self; // outlives the lock, which is part of what it keeps
    std::unique_lock<std::mutex> lock(mutex);
    self.swap(keep);
    while (armed && !closing)
    {
        if (Clock::now() < deadline)
        {
            // Re-arming only moves the deadline later: the run finds it when it wakes.
            wake.wait_until(lock, deadline);
            continue;
        }
        armed = false;
        std::function<void()> due;
        due.swap(callback);
        firing = true;
        firingThread = std::this_thread::get_id();
        lock.unlock();
        invoke(due);
        lock.lock();
        firing = false;
        firingThread = std::thread::id();
        ended.notify_all();
    }
    waiting = false;
    ended.notify_all();
}

void PoolTimer::Run::invoke(const std::function<void()>& due)
{
    try
    {
        if (due)
            due();
    }
    catch (const Poco::Exception& e)
    {
        Poco::ErrorHandler::handle(e);
    }
    catch (const std::exception& e)
    {
        Poco::ErrorHandler::handle(e);
    }
    catch (...)
    {
        Poco::ErrorHandler::handle();
    }
}

PoolTimer::PoolTimer(long milliseconds) : _run(std::make_shared<Run>(milliseconds)) {}

PoolTimer::~PoolTimer()
{
    std::unique_lock<std::mutex> lock(_run->mutex);
    _run->armed = false;
    _run->callback = nullptr;
    _run->closing = true;
    _run->waitCallbackEnded(lock);
    _run->wake.notify_all();
    // A run handed to the pool holds the state through itself until it begins; waiting until
    // it has ended (at once, once it runs) leaves nothing to a pool thread that is scheduled
    // late, as at the exit of a process. Destroyed from its own callback, the run ends later.
    if (!(_run->firing && _run->firingThread == std::this_thread::get_id()))
        _run->ended.wait(lock, [this] { return !_run->waiting; });
}

void PoolTimer::start(std::function<void()> callback, Poco::ThreadPool& pool)
{
    {
        std::lock_guard<std::mutex> lock(_run->mutex);
        _run->callback = std::move(callback);
        _run->deadline = Run::Clock::now() + std::chrono::milliseconds(_run->interval);
        _run->armed = true;
        if (_run->waiting)
            return;
        _run->waiting = true;
        _run->keep = _run;
    }
    // Outside the lock, which the started run takes first.
    try
    {
        pool.start(*_run);
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock(_run->mutex);
        _run->keep.reset();
        _run->waiting = false;
        _run->armed = false;
        _run->callback = nullptr;
        throw;
    }
}

void PoolTimer::stop()
{
    {
        std::unique_lock<std::mutex> lock(_run->mutex);
        _run->armed = false;
        _run->callback = nullptr;
        _run->waitCallbackEnded(lock);
    }
    // A run waiting out a long interval gives its pool thread back now (a start that comes
    // before it woke keeps it). A short one finds the stop at its deadline: a timer stopped and
    // started with every telegram thus never wakes its run in between.
    if (_run->interval > WakeOnStopMilliseconds)
        _run->wake.notify_all();
}

bool PoolTimer::isArmed() const
{
    std::lock_guard<std::mutex> lock(_run->mutex);
    return _run->armed;
}

long PoolTimer::getInterval() const
{
    return _run->interval;
}

PoolTimer& startTimer(PoolTimer& timer, std::function<void()> callback)
{
    timer.start(std::move(callback), CallbackThreadManager::getThreadPool());
    return timer;
}

} // namespace tarvo::connector
