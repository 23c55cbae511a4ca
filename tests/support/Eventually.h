#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tarvo::test {

/// The milliseconds since the time point.
inline long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

/// Polls `condition` every 2 ms for at most `milliseconds`; true once it holds.
template <typename Condition>
bool eventually(Condition condition, int milliseconds = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Runs `call` on a thread of its own and waits at most `milliseconds` for it to return; true
/// when it did. A call that hangs is left behind, its thread detached, so that the test fails
/// instead of hanging: what the call uses must then outlive the test (the caller leaks it).
template <typename Call>
bool returnsWithin(Call call, int milliseconds)
{
    const auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([returned, call] {
        call();
        *returned = true;
    });
    if (!eventually([&returned] { return returned->load(); }, milliseconds))
    {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

} // namespace tarvo::test
