/*
 * Joins a function, its worker loop and the loop's manager. Starting and stopping go through the
 * manager, and each cycle comes back through callbackAdaptor to the function.
 */
#include "connector/ActiveFunction.h"

namespace tarvo::connector {

ActiveFunction::ActiveFunction(Function function, long sleep, const std::string& name, bool usePool)
    : function_(std::move(function)),
      thread_([this] { callbackAdaptor(); }, sleep, name),
      manager_(thread_, false, usePool)
{
}

void ActiveFunction::callbackAdaptor()
{
    // Calling an empty std::function would throw, so a cycle without one does nothing.
    if (function_)
        function_(*this);
}

void ActiveFunction::start()
{
    manager_.start();
}

void ActiveFunction::start(long sleep)
{
    manager_.start(sleep);
}

void ActiveFunction::stop()
{
    manager_.stop();
}

void ActiveFunction::stop(const std::function<void()>& wake)
{
    manager_.stop(wake);
}

bool ActiveFunction::isRunning() const
{
    return manager_.isRunning();
}

void ActiveFunction::stopFromWithinCallback()
{
    // Asks the loop directly, since a callback that waited for its own loop would never return.
    thread_.requestStop();
}

CallbackThread& ActiveFunction::getCallbackThread()
{
    return thread_;
}

const CallbackThread& ActiveFunction::getCallbackThread() const
{
    return thread_;
}

} // namespace tarvo::connector
