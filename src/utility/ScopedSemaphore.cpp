#include "utility/ScopedSemaphore.h"

#include "utility/WaitCancellation.h"

#include <Poco/Semaphore.h>

namespace tarvo::utility {

ScopedSemaphore::ScopedSemaphore(Poco::Semaphore& semaphore)
    : _semaphore(semaphore)
{
    const WaitCancellation* cancellation = WaitCancellation::current();
    if (cancellation == nullptr)
    {
        _semaphore.wait();
        return;
    }
    // A cancelled thread gives up its wait; it looks between slices, since a semaphore cannot
    // be woken without a count.
    do
        cancellation->throwIfCancelled();
    while (!_semaphore.tryWait(WaitCancellation::SliceMilliseconds));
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
