#include "VanticCallbackScope.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// How many scopes the thread is inside; they nest.
thread_local int depth = 0;

/// How many scopes are open on all threads; trivially destructible, so it stays usable for a
/// worker that leaves its scope while the process exits.
std::atomic<int> openScopes{0};

} // namespace

VanticCallbackScope::VanticCallbackScope()
{
    ++depth;
    ++openScopes;
}

VanticCallbackScope::~VanticCallbackScope()
{
    --openScopes;
    --depth;
}

bool VanticCallbackScope::active()
{
    return depth > 0;
}

bool VanticCallbackScope::waitUntilNoneActive(long milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Scopes of the calling thread itself (exit called from a callback) cannot end meanwhile.
    while (openScopes.load() > depth)
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
