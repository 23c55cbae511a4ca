#pragma once

#include <memory>

namespace tarvo::utility {

/// Hands a process-wide object over to the rest of the process: it is never destroyed, not at
/// exit either. Threads may still run while the process ends (a host thread inside a call, a
/// worker of the library, a timer on the shared pool), and whatever they reach must stay valid
/// until the very end; the system takes the memory back with the process. Keep the reference
/// in a function-local static: it is made once, on first use, under the guard of the static,
/// and the object stays reachable from it, so a leak checker does not report it.
///
///     static Registry& registry = utility::lasting(std::make_unique<Registry>());
template <typename T>
T& lasting(std::unique_ptr<T> object) noexcept
{
    return *object.release();
}

} // namespace tarvo::utility
