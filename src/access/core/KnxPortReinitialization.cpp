#include "access/core/KnxPort.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <exception>
#include <optional>
#include <string>
#include <typeinfo>

// The re-initialisation of the interface after it reported a local reset, on a thread of its
// own.

namespace tarvo::access {

void KnxPort::stopReinitialization()
{
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(_reinitMutex);
        _reinitStopped = true;
        running = std::move(_reinitThread);
    }
    // Joined outside the lock: the re-initialisation waits for answers that the notification
    // worker delivers, and that worker may be waiting for the lock with the next reset.
    if (running.joinable())
    {
        if (running.get_id() == std::this_thread::get_id())
            running.detach();
        else
            running.join();
    }
}

void KnxPort::setReinitializationStarter(ReinitializationStarter starter)
{
    std::lock_guard<std::mutex> lock(_reinitMutex);
    _startReinitialization = std::move(starter);
}

void KnxPort::onEvent(unsigned long event)
{
    if (event != EventLocalReset || !isAutoReinitializeAfterReset())
        return;
    // Decided under the lock and logged after it: a log channel may stop the re-initialisation
    // (what every port's destructor does), and that takes the lock.
    bool skipped = false;
    std::optional<std::string> startFailure;
    {
        std::lock_guard<std::mutex> lock(_reinitMutex);
        if (_reinitStopped)
            return;
        // Claimed under the lock: of two resets at once only one starts a run, and the other
        // does not join a thread that still runs.
        bool ready = true;
        skipped = !_readyToReinitialize.compare_exchange_strong(ready, false);
        if (!skipped)
        {
            try
            {
                // The previous run has set the ready flag as its last step: this join is short.
                if (_reinitThread.joinable())
                    _reinitThread.join();
                _reinitThread = _startReinitialization([this] { runReinitialization(); });
            }
            catch (const std::exception& e)
            {
                // No run: the next reset tries again.
                _readyToReinitialize = true;
                startFailure = e.what();
            }
        }
    }
    if (skipped)
    {
        poco_warning(knxPortLogger(), "KnxPort::onEvent(): Skip additional LocalDeviceReset event");
    }
    else if (startFailure)
    {
        poco_error(knxPortLogger(),
                   fmt::format("KnxPort::onEvent(): cannot start the re-initialisation: {}", *startFailure));
    }
}

void KnxPort::runReinitialization()
{
    try
    {
        reinitializeAfterReset();
    }
    catch (const std::exception& e)
    {
        poco_error(knxPortLogger(),
                   fmt::format("KnxPort::onEvent(): reinitial lambda {}: {}", typeid(e).name(), e.what()));
    }
    _readyToReinitialize = true;
}

void KnxPort::reinitializeAfterResetImpl()
{
    poco_information(knxPortLogger(), "Try to reinitialize layer after reset");
    setLayer(getLayer());
}

} // namespace tarvo::access
