#pragma once

#include <boost/signals2/signal.hpp>
#include <Poco/Runnable.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::connector {

class CallbackThreadLoop;
class CallbackThreadManager;

/// A worker loop: calls one callback over and over until a stop is requested, with a start and
/// stop handshake so that the thread that starts or stops the loop knows when it is really
/// running or really over.
///
/// The loop state lives in a shared CallbackThreadLoop. Whoever runs the loop (a pool thread or
/// a private thread started by a CallbackThreadManager) holds a share of it for the whole run,
/// so a run that outlasts its stop time-out never touches freed memory, even when the
/// CallbackThread object itself is gone by then.
class CallbackThread : public Poco::Runnable
{
public:
    /// What the loop reports, on the loop's own thread: a run started, a run stopped, the
    /// callback threw.
    struct Signals
    {
        boost::signals2::signal<void()> startSignal;
        boost::signals2::signal<void()> stopSignal;
        boost::signals2::signal<void(std::exception&)> exceptionSignal;
    };

    CallbackThread(std::function<void()> callback, long sleep, const std::string& name);
    /// Requests a stop; does not wait for the loop.
    ~CallbackThread() override;

    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    /// Runs the loop on the calling thread until a stop is requested or the callback throws.
    void run() override;

    /// Whether another cycle may run. With a sleep this waits on the stop event (1 ms before the
    /// first cycle, the sleep between cycles); without one it reads the state.
    bool canLoop(bool first);

    void setSleep(long sleep);
    long getSleep() const;
    void setName(const std::string& name);
    std::string getName() const;
    int getId() const;
    void setYield(bool yield);

    bool isRunning() const;
    bool isStopRequested() const;
    bool isStopped() const;

    void requestStop();
    bool tryWaitStop(long milliseconds);
    void waitStartSync(long milliseconds);
    void waitStopSync(long milliseconds);
    void setToInitialState();

    /// The wake event, a general-purpose event for the callback's owner.
    void set();
    /// Waits for the wake event while the loop is running; returns at once otherwise, and
    /// also when the loop stops during the wait.
    void wait();
    /// Throws Poco::TimeoutException when the wake event does not come in time.
    void wait(long milliseconds);
    bool tryWait(long milliseconds);

    Signals& getSignals();

private:
    friend class CallbackThreadManager;

    std::shared_ptr<CallbackThreadLoop> loop_;
};

} // namespace tarvo::connector
