#pragma once

#include "connector/CallbackThread.h"
#include "connector/CallbackThreadManager.h"

#include <functional>
#include <string>

namespace tarvo::connector {

/// A callback, the worker loop that runs it and the manager of that loop in one object.
class ActiveFunction
{
public:
    using Function = std::function<void(ActiveFunction&)>;

    ActiveFunction(Function function, long sleep, const std::string& name, bool usePool);
    /// Destroys the manager first (which stops the loop and waits for its end), then the loop,
    /// then the function.
    ~ActiveFunction() = default;

    ActiveFunction(const ActiveFunction&) = delete;
    ActiveFunction& operator=(const ActiveFunction&) = delete;

    void callbackAdaptor();
    void start();
    void start(long sleep);
    void stop();
    /// As stop(), calling `wake` once the stop is requested (CallbackThreadManager::stop).
    void stop(const std::function<void()>& wake);
    bool isRunning() const;
    /// Ends the loop after the current cycle, without waiting for it.
    void stopFromWithinCallback();

    CallbackThread& getCallbackThread();
    const CallbackThread& getCallbackThread() const;

private:
    Function function_;
    CallbackThread thread_;
    CallbackThreadManager manager_;
};

} // namespace tarvo::connector
