/*
 * Forwards its operations to a shared loop object that holds the state, the events and the
 * signals, so this handle can go away while the loop still runs. The owner and the loop's thread
 * meet in that object: one side requests a stop or sets the wake event, the other notices it
 * between cycles or while its callback waits.
 */
#include "connector/CallbackThread.h"

#include "connector/CallbackThreadLoop.h"

#include <Poco/Exception.h>

namespace tarvo::connector {

CallbackThread::CallbackThread(std::function<void()> callback, long sleep, const std::string& name)
    : loop_(std::make_shared<CallbackThreadLoop>(std::move(callback), sleep, name))
{
}

CallbackThread::~CallbackThread()
{
    // Does not end a run at once: one handed out through prepareRun() holds its own share and
    // stops at its next canLoop().
    try
    {
        loop_->requestStop();
    }
    catch (...)
    {
    }
}

void CallbackThread::run()
{
    loop_->run();
}

bool CallbackThread::canLoop(bool first)
{
    return loop_->canLoop(first);
}

void CallbackThread::setSleep(long sleep)
{
    loop_->sleep = sleep;
}

long CallbackThread::getSleep() const
{
    return loop_->sleep;
}

void CallbackThread::setName(const std::string& name)
{
    loop_->setName(name);
}

std::string CallbackThread::getName() const
{
    return loop_->getName();
}

int CallbackThread::getId() const
{
    return loop_->id;
}

void CallbackThread::setYield(bool yield)
{
    loop_->yield = yield;
}

bool CallbackThread::isRunning() const
{
    // False as soon as a stop is requested, even while the last callback is still under way.
    return loop_->state == CallbackThreadLoop::Running;
}

bool CallbackThread::isStopRequested() const
{
    return loop_->state == CallbackThreadLoop::StopRequested;
}

bool CallbackThread::isStopped() const
{
    return loop_->state == CallbackThreadLoop::Stopped;
}

void CallbackThread::requestStop()
{
    loop_->requestStop();
}

bool CallbackThread::tryWaitStop(long milliseconds)
{
    // The stop event is auto-reset, so a successful wait consumes the signal that canLoop()
    // watches when the sleep is not 0.
    return loop_->stopEvent.tryWait(milliseconds);
}

void CallbackThread::waitStartSync(long milliseconds)
{
    loop_->waitSync(loop_->startSync, milliseconds, "start");
}

void CallbackThread::waitStopSync(long milliseconds)
{
    loop_->waitSync(loop_->stopSync, milliseconds, "stop");
}

void CallbackThread::setToInitialState()
{
    loop_->setToInitialState();
}

void CallbackThread::set()
{
    loop_->wakeEvent.set();
}

void CallbackThread::wait()
{
    // Waits in slices so that a loop that stops meanwhile does not leave its callback blocked.
    constexpr long slice = 50;
    // A stop request does not set the wake event, so the state is read again after each slice; a
    // blocked callback returns about 50 ms after the request at the latest.
    while (isRunning())
    {
        if (loop_->wakeEvent.tryWait(slice))
            return;
    }
}

void CallbackThread::wait(long milliseconds)
{
    if (!tryWait(milliseconds))
        throw Poco::TimeoutException();
}

bool CallbackThread::tryWait(long milliseconds)
{
    return loop_->wakeEvent.tryWait(milliseconds);
}

CallbackThread::Signals& CallbackThread::getSignals()
{
    return loop_->signals;
}

} // namespace tarvo::connector
