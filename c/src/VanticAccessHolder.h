#pragma once

#include <Poco/Mutex.h>

#include <map>
#include <memory>
#include <vector>

class VanticAccess;

/// The process-wide registry of access ports: one VanticAccess per handle, from create
/// until release.
///
/// Handles are keys of the one process-wide key counter (getNextCallbackKey), which also
/// numbers service-port handles and telegram-callback keys: keys run from 1 to 2147483647
/// and start again at 1, and a key still registered when the counter comes round again is
/// skipped. The map is guarded by the registry's mutex, which is never held while a facade
/// is made, closed or destroyed, nor while host code may run. A facade handed out by lookup
/// stays alive for whoever holds it, so a release on another thread never frees a facade
/// that a call is using.
///
/// A facade or port let go on a thread that runs host code (VanticCallbackScope: a callback
/// that releases its own handle, or reopens its port) is not destroyed there but kept until
/// the registry is next used outside such a scope (VanticRetirement): a port must never be
/// destroyed on one of its own notification workers.
///
/// The registry is made on first use and never destroyed: a call may still be running on
/// another thread while the process ends. At exit, when no port is in use (VanticExit), it
/// closes the ports still registered (endAtExit). A handler still running then on a
/// notification worker may hold a facade that is registered no more (its handle released);
/// the registry waits for such handlers (bounded), so that the facade they let go is destroyed
/// there and not on that worker.
class VanticAccessHolder
{
public:
    static VanticAccessHolder& instance();

    /// A new facade under a new handle; construction failures propagate.
    int create();
    /// The facade of the handle, which the registry keeps: the reference stays valid until the
    /// handle is released. An unknown handle throws tarvo::access::AccessPortException with
    /// code 7 and no message.
    VanticAccess& get(int handle) const;
    /// The facade of the handle shared with the caller: what every exported function with a
    /// handle starts with, so that a release meanwhile frees nothing the call is using. An
    /// unknown handle throws code 7 as get does, with the message "Unknown access-port handle
    /// " and the handle: the text the C interface records for it.
    static std::shared_ptr<VanticAccess> lookup(int handle);
    /// 0 for an unknown handle; otherwise unregisters the handle, closes the facade's port
    /// (its result unused), ends its callbacks (none runs on another thread once it returns)
    /// and returns 1. The facade goes with its last holder.
    int release(int handle);

    /// The next key of the process-wide counter: 1 after 2147483647, and after the last key
    /// drawn otherwise (the first key of the process is 1); drawn atomically.
    static unsigned int getNextCallbackKey();
    /// Test seam: the counter continues as if `key` had been the last key drawn.
    static void setLastKey(int key);

    /// Whether a facade still registered is shared beyond the registry: a call or a handler is
    /// using it.
    bool inUse() const;
    /// The end of the process: closes the ports still registered and unregisters them; waits
    /// (bounded) for handlers still running on notification workers, so that what they let go
    /// meanwhile is destroyed here.
    void endAtExit();

    VanticAccessHolder(const VanticAccessHolder&) = delete;
    VanticAccessHolder& operator=(const VanticAccessHolder&) = delete;

private:
    VanticAccessHolder() = default;

    /// The deleter of the registry's facades: a facade whose last holder goes inside a
    /// VanticCallbackScope goes to the retirement.
    static void destroy(VanticAccess* facade) noexcept;
    /// The facade of the handle; null for an unknown one.
    std::shared_ptr<VanticAccess> find(int handle) const;
    /// What waits in the retirement, to be dropped by the caller; nothing inside a scope.
    static std::vector<std::shared_ptr<void>> takeRetired();

    mutable Poco::FastMutex _mutex;
    std::map<unsigned int, std::shared_ptr<VanticAccess>> _accessPorts;
};
