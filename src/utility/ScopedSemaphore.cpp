#include "utility/ScopedSemaphore.h"

#include <Poco/Semaphore.h>

namespace tarvo::utility {

ScopedSemaphore::ScopedSemaphore(Poco::Semaphore& semaphore)
    : _semaphore(semaphore)
{
    _semaphore.wait();
}

ScopedSemaphore::~ScopedSemaphore()
{
    try
    {
        _semaphore.set();
    }
    catch (...)
    {
        // A destructor must not throw; the count was taken by this guard, so set()
        // stays within the maximum and fails only on a broken semaphore.
    }
}

} // namespace tarvo::utility
