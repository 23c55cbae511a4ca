#pragma once

#include <chrono>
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

} // namespace tarvo::test
