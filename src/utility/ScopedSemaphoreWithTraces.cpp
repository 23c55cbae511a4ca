/*
 * Takes one count of a semaphore for a scope and logs each step under a name that can be changed
 * meanwhile.
 */
#include "utility/ScopedSemaphoreWithTraces.h"

#include <Poco/Logger.h>
#include <Poco/Semaphore.h>

#include <fmt/format.h>

namespace tarvo::utility {

ScopedSemaphoreWithTraces::ScopedSemaphoreWithTraces(Poco::Semaphore& semaphore, Poco::Logger& logger,
                                                     const std::string& name)
    : _semaphore(semaphore)
    , _logger(logger)
    , _name(name)
{
    // Logged before blocking, so a stuck thread's last line names the semaphore it waits for.
    trace("Wait for semaphore {}");
    _semaphore.wait();
    trace("Semaphore captured {}");
}

ScopedSemaphoreWithTraces::~ScopedSemaphoreWithTraces()
{
    // Tracing has its own try block, so a failing logger cannot keep the count from being given
    // back.
    try
    {
        trace("Release semaphore {}");
    }
    catch (...)
    {
    }
    try
    {
        _semaphore.set();
    }
    catch (...)
    {
    }
}

void ScopedSemaphoreWithTraces::setName(const std::string& name)
{
    _name = name;
}

const std::string& ScopedSemaphoreWithTraces::getName() const
{
    return _name;
}

void ScopedSemaphoreWithTraces::trace(const char* what) const
{
    poco_information(_logger, fmt::format(fmt::runtime(what), _name));
}

} // namespace tarvo::utility
