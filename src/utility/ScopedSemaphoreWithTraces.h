#pragma once

#include <string>

namespace Poco {
class Logger;
class Semaphore;
} // namespace Poco

namespace tarvo::utility {

/// A ScopedSemaphore that logs waiting, capturing and releasing at information
/// priority, for diagnosing who holds a semaphore.
class ScopedSemaphoreWithTraces
{
public:
    ScopedSemaphoreWithTraces(Poco::Semaphore& semaphore, Poco::Logger& logger, const std::string& name);
    ~ScopedSemaphoreWithTraces();
    ScopedSemaphoreWithTraces(const ScopedSemaphoreWithTraces&) = delete;
    ScopedSemaphoreWithTraces& operator=(const ScopedSemaphoreWithTraces&) = delete;

    void setName(const std::string& name);
    const std::string& getName() const;

private:
    void trace(const char* what) const;

    Poco::Semaphore& _semaphore;
    Poco::Logger& _logger;
    std::string _name;
};

} // namespace tarvo::utility
