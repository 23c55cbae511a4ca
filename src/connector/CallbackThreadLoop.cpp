/*
 * Runs a callback in cycles on whatever thread calls run(), and tracks that run from hand-over to
 * return. prepareRun() comes first, then run() on the worker, or cancelRun() if no thread took the
 * loop. A stop is recorded both as a state and as an event, because canLoop() watches the event
 * when there is a sleep and the state when there is none. Other threads follow the run through the
 * start-sync and stop-sync events.
 */
#include "connector/CallbackThreadLoop.h"

#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <sched.h>

namespace tarvo::connector {

namespace {

int nextRunId()
{
    // Kept: a loop may start while the process ends.
    static Poco::FastMutex& mutex = utility::lasting(std::make_unique<Poco::FastMutex>());
    static int counter = 0;
    Poco::FastMutex::ScopedLock lock(mutex);
    return ++counter;
}

} // namespace

Poco::Logger& CallbackThreadLoop::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.CallbackThread");
    return instance;
}

CallbackThreadLoop::CallbackThreadLoop(std::function<void()> callback_, long sleep_, const std::string& name)
    : sleep(sleep_), callback(std::move(callback_)), name_(name)
{
}

std::string CallbackThreadLoop::getName() const
{
    Poco::FastMutex::ScopedLock lock(nameMutex_);
    return name_;
}

void CallbackThreadLoop::setName(const std::string& name)
{
    Poco::FastMutex::ScopedLock lock(nameMutex_);
    name_ = name;
}

void CallbackThreadLoop::prepareRun(std::shared_ptr<CallbackThreadLoop> self)
{
    // Set before the hand-over, so waitRunEnded() also waits for a run whose thread has not begun
    // yet.
    active_ = true;
    Poco::FastMutex::ScopedLock lock(keepMutex_);
    keepAlive_ = std::move(self);
}

void CallbackThreadLoop::cancelRun()
{
    // Lives until the function returns, so dropping the last share can destroy neither the held
    // mutex nor the flag written below.
    std::shared_ptr<CallbackThreadLoop> released;
    {
        Poco::FastMutex::ScopedLock lock(keepMutex_);
        released.swap(keepAlive_);
    }
    active_ = false;
}

bool CallbackThreadLoop::isRunActive() const
{
    return active_;
}

bool CallbackThreadLoop::isWorkerThread() const
{
    return active_ && worker_.load() == std::this_thread::get_id();
}

// Without a limit this must not be called on the loop's own thread: the event it waits for is set
// only after the callback has returned.
bool CallbackThreadLoop::waitRunEnded(long milliseconds)
{
    if (!active_)
        return true;
    if (milliseconds < 0)
        stopSync.wait();
    else if (!stopSync.tryWait(milliseconds))
        return false;
    // The stop-sync event is set just before the run clears its flag.
    while (active_)
        sched_yield();
    return true;
}

void CallbackThreadLoop::run()
{
    // Stays empty when run() is called without prepareRun(); the caller must then keep this object
    // alive.
    std::shared_ptr<CallbackThreadLoop> keep;
    {
        Poco::FastMutex::ScopedLock lock(keepMutex_);
        keep.swap(keepAlive_);
    }
    active_ = true;
    worker_ = std::this_thread::get_id();
    loop();
    worker_ = std::thread::id();
    // Set after the stop-sync event, so that whoever saw the event set may wait for this flag.
    active_ = false;
    // `keep` may hold the last share: nothing below this line touches members.
}

void CallbackThreadLoop::loop()
{
    id = nextRunId();
    state = Running;
    notify("notifyStart", [this] { signals.startSignal(); });
    // If a stop is already pending here, startSync stays unset and waitSync() on it runs into its
    // time-out.
    if (canLoop(true))
    {
        setEvent(startSync);
        do
        {
            runCallbackCycle();
        } while (canLoop(false));
    }
    // The stop that ended this run has been served; a loop without a sleep never consumes the
    // event, and left set it would end the next run before its first cycle.
    resetEvent(stopEvent);
    notify("notifyStop", [this] { signals.stopSignal(); });
    // Written before the event, so a thread woken by stopSync already finds the state Stopped.
    state = Stopped;
    setEvent(stopSync);
}

void CallbackThreadLoop::runCallbackCycle()
{
    try
    {
        callback();
        if (sleep == 0 && yield)
            sched_yield();
        return;
    }
    catch (Poco::Exception& e)
    {
        // Poco::Exception derives from std::exception, so its handler has to come first for
        // displayText() to be logged.
        poco_error(logger(), fmt::format("Callback thread terminated by unhandled Poco exception [id {}]: {}",
                                         id.load(), e.displayText()));
        notify("notifyException", [this, &e] { signals.exceptionSignal(e); });
    }
    catch (std::exception& e)
    {
        poco_error(logger(), fmt::format("Callback thread terminated by unhandled std::exception [id {}]: {}",
                                         id.load(), e.what()));
        notify("notifyException", [this, &e] { signals.exceptionSignal(e); });
    }
    catch (...)
    {
        poco_error(logger(), fmt::format("Callback thread terminated by unhandled exception [id {}]", id.load()));
        std::exception plain;
        notify("notifyException", [this, &plain] { signals.exceptionSignal(plain); });
    }
    // Reached only after an exception, as the normal path returns above.
    requestStop();
}

bool CallbackThreadLoop::canLoop(bool first)
{
    // With a sleep, one wait serves as pause and stop check: for a sleep of 200 the first cycle
    // follows after 1 ms, each later one 200 ms after the previous callback ended, and a stop cuts
    // the wait short.
    const long pause = sleep;
    if (pause != 0)
        return !stopEvent.tryWait(first ? 1 : pause);
    return state == Running;
}

void CallbackThreadLoop::notify(const char* what, const std::function<void()>& emit)
{
    try
    {
        emit();
    }
    catch (...)
    {
        poco_error(logger(), fmt::format("{} failed with unhandled exception", what));
    }
}

void CallbackThreadLoop::requestStop()
{
    // The state goes first: after the event, it could overwrite the Stopped of a loop that woke
    // and finished.
    state = StopRequested;
    setEvent(stopEvent);
}

void CallbackThreadLoop::setToInitialState()
{
    state = NotStarted;
    // Both sync events are manual-reset and stay set after a run, so waits on the next run would
    // otherwise return at once.
    resetEvent(startSync);
    resetEvent(stopSync);
}

void CallbackThreadLoop::waitSync(Poco::Event& event, long milliseconds, const char* what)
{
    if (!event.tryWait(milliseconds))
    {
        poco_warning(logger(), fmt::format("Callback thread timeout {} sync [id {}, name {}]", what, id.load(), getName()));
    }
}

void CallbackThreadLoop::setEvent(Poco::Event& event)
{
    try
    {
        event.set();
    }
    catch (...)
    {
        poco_error(logger(), "setEvent failed with unhandled exception");
    }
}

void CallbackThreadLoop::resetEvent(Poco::Event& event)
{
    try
    {
        event.reset();
    }
    catch (...)
    {
        poco_error(logger(), "resetEvent failed with unhandled exception");
    }
}

} // namespace tarvo::connector
