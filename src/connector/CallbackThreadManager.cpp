#include "connector/CallbackThreadManager.h"

#include "connector/CallbackThreadLoop.h"
#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timer.h>
#include <fmt/format.h>

namespace tarvo::connector {

namespace {

constexpr long StartSyncTimeout = 1000;
constexpr long StopSyncTimeout = 1000;
constexpr long JoinTimeout = 5000;
constexpr int PoolMinCapacity = 2;
constexpr int PoolMaxCapacity = 500;
constexpr int PoolIdleSeconds = 60;

} // namespace

CallbackThreadManager::ThreadPoolHolder::ThreadPoolHolder()
    : pool_(std::make_unique<Poco::ThreadPool>(PoolMinCapacity, PoolMaxCapacity, PoolIdleSeconds))
{
}

CallbackThreadManager::ThreadPoolHolder::~ThreadPoolHolder() = default;

Poco::ThreadPool& CallbackThreadManager::ThreadPoolHolder::pool()
{
    return *pool_;
}

CallbackThreadManager::ThreadPoolHolder& CallbackThreadManager::ThreadPoolHolder::instance()
{
    // Kept until the process is gone: a pool destroyed at exit would join its threads, one of
    // which may be blocked, and a loop or timer still running then would find it freed.
    static ThreadPoolHolder& holder = utility::lasting(std::make_unique<ThreadPoolHolder>());
    return holder;
}

Poco::ThreadPool& CallbackThreadManager::getThreadPool()
{
    return ThreadPoolHolder::instance().pool();
}

void CallbackThreadManager::RunFlag::ended()
{
    if (usePool)
        getThreadPool().collect();
    running = false;
}

CallbackThreadManager::CallbackThreadManager(CallbackThread& thread, bool autoStart, bool usePool)
    : callbackThread_(thread),
      loop_(thread.loop_),
      autoStart_(autoStart),
      usePool_(usePool),
      flag_(std::make_shared<RunFlag>())
{
    flag_->usePool = usePool;
    if (autoStart_)
        start();
}

CallbackThreadManager::~CallbackThreadManager()
{
    try
    {
        stop();
    }
    catch (...)
    {
    }
    try
    {
        bool running = false;
        {
            Poco::FastMutex::ScopedLock lock(mutex_);
            // A callback that destroys its own manager cannot wait for itself; its share of the
            // loop state keeps the loop valid until it returns.
            if (loop_->isWorkerThread())
                return;
            running = !loop_->waitRunEnded(0);
        }
        // Logged without the mutex, then waited for with it.
        if (running)
        {
            poco_warning(CallbackThreadLoop::logger(),
                         fmt::format("Waiting for callback thread to end [id {}, name {}]", loop_->id.load(),
                                     loop_->getName()));
        }
        Poco::FastMutex::ScopedLock lock(mutex_);
        if (running)
            loop_->waitRunEnded(-1);
        if (thread_)
            thread_->join();
    }
    catch (...)
    {
    }
}

void CallbackThreadManager::start(long sleep)
{
    callbackThread_.setSleep(sleep);
    start();
}

void CallbackThreadManager::start()
{
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (flag_->running)
        return;
    finishPreviousRun();

    stopConnection_ = loop_->signals.stopSignal.connect_extended(
        [flag = flag_](const boost::signals2::connection& connection) {
            connection.disconnect();
            flag->ended();
        });
    loop_->setToInitialState();
    // Set before the hand-over, so that a run that ends at once leaves the flag false.
    flag_->running = true;
    loop_->prepareRun(loop_);
    try
    {
        if (usePool_)
        {
            getThreadPool().start(*loop_);
        }
        else
        {
            thread_ = std::make_shared<Poco::Thread>();
            thread_->start(*loop_);
        }
    }
    catch (...)
    {
        loop_->cancelRun();
        stopConnection_.disconnect();
        thread_.reset();
        flag_->running = false;
        throw;
    }
    loop_->waitSync(loop_->startSync, StartSyncTimeout, "start");
}

void CallbackThreadManager::finishPreviousRun()
{
    // A run whose stop timed out may still be inside its callback. Starting another run beside
    // it would put two loops on one thread object.
    if (!loop_->waitRunEnded(StopSyncTimeout))
        throw Poco::IllegalStateException(fmt::format("Callback thread still busy with its previous run [id {}, name {}]",
                                                      loop_->id.load(), loop_->getName()));
    if (thread_)
    {
        thread_->join();
        thread_.reset();
    }
}

void CallbackThreadManager::stop()
{
    stop({});
}

void CallbackThreadManager::stop(const std::function<void()>& wake)
{
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (!flag_->running)
        return;
    stopConnection_.disconnect();
    loop_->requestStop();
    if (wake)
        wake();
    loop_->waitSync(loop_->stopSync, StopSyncTimeout, "stop");
    if (usePool_)
        getThreadPool().collect();
    else if (thread_)
        joinPrivateThread(JoinTimeout);
    flag_->running = false;
}

void CallbackThreadManager::joinPrivateThread(long milliseconds)
{
    // A thread cannot join itself; an unjoined thread is kept and joined by the next start or
    // by the destructor.
    if (loop_->isWorkerThread() || !thread_->tryJoin(milliseconds))
    {
        poco_error(CallbackThreadLoop::logger(),
                   fmt::format("Unable to join thread [id {}, name {}]", loop_->id.load(), loop_->getName()));
        return;
    }
    thread_.reset();
}

bool CallbackThreadManager::isRunning() const
{
    return flag_->running;
}

void CallbackThreadManager::onStop()
{
    stopConnection_.disconnect();
    flag_->ended();
}

Poco::Timer& startTimer(Poco::Timer& timer, const Poco::AbstractTimerCallback& callback)
{
    timer.start(callback, CallbackThreadManager::getThreadPool());
    return timer;
}

} // namespace tarvo::connector
