#pragma once

/// Marks the calling thread, for the scope's lifetime, as one on which the library runs host
/// code: a handler of an access-port facade on a notification worker, or the host's packet-trace
/// function. Such a thread belongs to a port's notification worker, so what is let go there
/// (a released facade, a replaced port) must not be destroyed there: the destruction would
/// stop and free the worker it runs on (VanticRetirement defers it).
class VanticCallbackScope
{
public:
    VanticCallbackScope();
    ~VanticCallbackScope();

    VanticCallbackScope(const VanticCallbackScope&) = delete;
    VanticCallbackScope& operator=(const VanticCallbackScope&) = delete;

    /// True while the calling thread is inside a scope.
    static bool active();
    /// Waits, at most `milliseconds`, until no other thread is inside a scope; false when one
    /// still is.
    static bool waitUntilNoneActive(long milliseconds);
};
