#pragma once

#include "connector/CallbackThread.h"

#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Poco {
class Logger;
}

namespace tarvo::connector {

/// The shared state of a CallbackThread and the loop that runs on it; only CallbackThread and
/// CallbackThreadManager use it. A run holds a share of this object from the moment it is
/// handed to a thread until it returns.
class CallbackThreadLoop : public Poco::Runnable
{
public:
    enum State
    {
        NotStarted = -1,
        Stopped = 0,
        Running = 1,
        StopRequested = 2
    };

    CallbackThreadLoop(std::function<void()> callback, long sleep, const std::string& name);

    /// Takes over the share handed in by prepareRun (if any) and runs the loop.
    void run() override;
    bool canLoop(bool first);

    /// Marks a run as under way and keeps this object alive until that run has returned.
    /// Called before the loop is handed to a thread.
    void prepareRun(std::shared_ptr<CallbackThreadLoop> self);
    /// Undoes prepareRun when the loop could not be handed to a thread.
    void cancelRun();
    /// Whether a run is handed out or still inside the loop.
    bool isRunActive() const;
    /// Waits until no run is active; false when the time ran out. A negative time waits without limit.
    bool waitRunEnded(long milliseconds);
    /// Whether the calling thread is the one running the loop.
    bool isWorkerThread() const;

    void requestStop();
    void setToInitialState();
    void waitSync(Poco::Event& event, long milliseconds, const char* what);
    std::string getName() const;
    void setName(const std::string& name);

    static Poco::Logger& logger();

    std::atomic<long> sleep;
    std::atomic<int> id{0};
    std::function<void()> callback;
    std::atomic<int> state{NotStarted};
    std::atomic<bool> yield{true};
    Poco::Event stopEvent{Poco::Event::EVENT_AUTORESET};
    Poco::Event startSync{Poco::Event::EVENT_MANUALRESET};
    Poco::Event stopSync{Poco::Event::EVENT_MANUALRESET};
    Poco::Event wakeEvent{Poco::Event::EVENT_AUTORESET};
    CallbackThread::Signals signals;

private:
    void loop();
    void runCallbackCycle();
    void notify(const char* what, const std::function<void()>& emit);
    void setEvent(Poco::Event& event);
    void resetEvent(Poco::Event& event);

    mutable Poco::FastMutex nameMutex_;
    std::string name_;
    std::atomic<bool> active_{false};
    std::atomic<std::thread::id> worker_{};
    Poco::FastMutex keepMutex_;
    std::shared_ptr<CallbackThreadLoop> keepAlive_;
};

} // namespace tarvo::connector
