#pragma once

#include "connector/CallbackThread.h"

#include <boost/signals2/connection.hpp>
#include <Poco/Mutex.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Poco {
class AbstractTimerCallback;
class Thread;
class ThreadPool;
class Timer;
} // namespace Poco

namespace tarvo::connector {

/// Runs a CallbackThread on the process-wide thread pool or on a private thread, and stops it.
///
/// A run is never left behind: when a stop times out, the manager keeps track of the run, a
/// later start waits for it (and fails with Poco::IllegalStateException if it is still busy),
/// and the destructor waits for it to end, so a worker never outlives the objects its callback
/// uses. The only exception is a destructor running on that very worker, which cannot wait for
/// itself.
class CallbackThreadManager
{
public:
    /// The process-wide pool of worker loops and timers: 2 to 500 threads, 60 s idle time.
    /// Made on first use and never destroyed (utility::lasting): its threads end with the
    /// process.
    class ThreadPoolHolder
    {
    public:
        ThreadPoolHolder();
        ~ThreadPoolHolder();
        Poco::ThreadPool& pool();
        static ThreadPoolHolder& instance();

    private:
        std::unique_ptr<Poco::ThreadPool> pool_;
    };

    CallbackThreadManager(CallbackThread& thread, bool autoStart, bool usePool);
    ~CallbackThreadManager();

    CallbackThreadManager(const CallbackThreadManager&) = delete;
    CallbackThreadManager& operator=(const CallbackThreadManager&) = delete;

    void start();
    void start(long sleep);
    void stop();
    /// As stop(); `wake` is called once the stop is requested, before the wait for the loop's
    /// end, so that a cycle blocked in a wait of its own can be ended at once.
    void stop(const std::function<void()>& wake);
    bool isRunning() const;

    /// Called on the worker when a run ends by itself (the callback threw or asked to stop).
    void onStop();

    static Poco::ThreadPool& getThreadPool();

private:
    /// What the stop slot needs; shared with the slot so that it never refers to a manager that
    /// is being destroyed while the slot still runs on the worker.
    struct RunFlag
    {
        std::atomic<bool> running{false};
        bool usePool = true;
        void ended();
    };

    void finishPreviousRun();
    void joinPrivateThread(long milliseconds);

    Poco::FastMutex mutex_;
    std::shared_ptr<Poco::Thread> thread_;
    CallbackThread& callbackThread_;
    std::shared_ptr<CallbackThreadLoop> loop_;
    boost::signals2::connection stopConnection_;
    bool autoStart_;
    bool usePool_;
    std::shared_ptr<RunFlag> flag_;
};

/// Starts the timer with the callback on the shared thread pool.
Poco::Timer& startTimer(Poco::Timer& timer, const Poco::AbstractTimerCallback& callback);

} // namespace tarvo::connector
