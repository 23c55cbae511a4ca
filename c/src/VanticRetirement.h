#pragma once

#include <memory>
#include <mutex>
#include <vector>

/// Where a facade or a port let go on a thread that runs host code (inside a
/// VanticCallbackScope: a callback that releases its own handle, or reopens its port) waits
/// to be destroyed: a port must never be destroyed on one of its own notification workers.
/// Whoever lets go only tells this place (dispose); the access-port registry drops what waits
/// here when it is next used outside such a scope, and at exit (VanticAccessHolder::endAtExit).
class VanticRetirement
{
public:
    /// The one place of the process, made on first use and never destroyed.
    static VanticRetirement& instance();

    /// Lets go of `object`: at once outside a VanticCallbackScope, otherwise kept until take.
    void dispose(std::shared_ptr<void> object);
    /// Everything kept, for the caller to drop.
    std::vector<std::shared_ptr<void>> take();

    VanticRetirement(const VanticRetirement&) = delete;
    VanticRetirement& operator=(const VanticRetirement&) = delete;

private:
    VanticRetirement() = default;

    std::mutex _mutex;
    std::vector<std::shared_ptr<void>> _retired;
};
