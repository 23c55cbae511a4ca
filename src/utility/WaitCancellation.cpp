/*
 * Lets one thread end the waits of another. A Scope binds a cancellation to its thread, where
 * waiting code finds it through current() and leaves by throwIfCancelled. Waits that block
 * elsewhere register a Wake, which cancel calls after setting the flag.
 */
#include "utility/WaitCancellation.h"

#include <algorithm>
#include <utility>

namespace tarvo::utility {

POCO_IMPLEMENT_EXCEPTION(WaitCancelledException, Poco::Exception, "The wait was cancelled")

namespace {

thread_local WaitCancellation* boundCancellation = nullptr;

} // namespace

void WaitCancellation::cancel()
{
    // Set before the wakes run, so that a woken wait finds the flag and does not go back to sleep.
    _cancelled = true;
    std::lock_guard<std::mutex> lock(_mutex);
    // Runs under the mutex, so a wake function must not create or destroy a Wake of the same
    // cancellation.
    for (const auto* wake : _wakes)
        (*wake)();
}

void WaitCancellation::reset()
{
    _cancelled = false;
    _endedAWait = false;
}

bool WaitCancellation::isCancelled() const
{
    return _cancelled;
}

void WaitCancellation::throwIfCancelled() const
{
    if (!_cancelled)
        return;
    // Records that a wait really was cut short, not just that cancel was called; it stays set
    // until reset.
    _endedAWait = true;
    throw WaitCancelledException();
}

bool WaitCancellation::endedAWait() const
{
    return _endedAWait;
}

WaitCancellation* WaitCancellation::current()
{
    return boundCancellation;
}

void WaitCancellation::throwIfCurrentCancelled()
{
    if (const auto* cancellation = boundCancellation)
        cancellation->throwIfCancelled();
}

WaitCancellation::Scope::Scope(WaitCancellation& cancellation) : _previous(boundCancellation)
{
    boundCancellation = &cancellation;
}

WaitCancellation::Scope::~Scope()
{
    // Restoring the earlier binding lets scopes nest, provided they end in reverse order on the
    // same thread.
    boundCancellation = _previous;
}

WaitCancellation::Wake::Wake(WaitCancellation& cancellation, std::function<void()> wake)
    : _cancellation(cancellation), _wake(std::move(wake))
{
    std::lock_guard<std::mutex> lock(_cancellation._mutex);
    _cancellation._wakes.push_back(&_wake);
}

WaitCancellation::Wake::~Wake()
{
    // Blocks while cancel is calling the wakes, so _wake is not destroyed during its own call.
    std::lock_guard<std::mutex> lock(_cancellation._mutex);
    auto& wakes = _cancellation._wakes;
    wakes.erase(std::remove(wakes.begin(), wakes.end(), &_wake), wakes.end());
}

} // namespace tarvo::utility
