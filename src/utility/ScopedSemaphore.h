#pragma once

namespace Poco {
class Semaphore;
}

namespace tarvo::utility {

/// Holds one count of a semaphore for a scope: waits without a time-out in the
/// constructor and gives the count back in the destructor. On a thread with a bound
/// WaitCancellation the wait ends with WaitCancelledException once that is cancelled.
class ScopedSemaphore
{
public:
    explicit ScopedSemaphore(Poco::Semaphore& semaphore);
    ~ScopedSemaphore();
    ScopedSemaphore(const ScopedSemaphore&) = delete;
    ScopedSemaphore& operator=(const ScopedSemaphore&) = delete;

private:
    Poco::Semaphore& _semaphore;
};

} // namespace tarvo::utility
