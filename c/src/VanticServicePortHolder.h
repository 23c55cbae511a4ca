#pragma once

#include <map>
#include <memory>
#include <mutex>

class VanticServicePort;

/// The process-wide registry of service ports: one VanticServicePort per handle, from create
/// until erase.
///
/// Handles are keys of the process-wide counter of VanticAccessHolder::getNextCallbackKey,
/// drawn only after the facade has been made, so a failed create draws none; a key still
/// registered when the counter comes round again is skipped. The map is guarded by the
/// registry's mutex, which is never held while a facade is made, unbound or destroyed. lookup
/// shares ownership: a release on another thread never frees a facade that a call is using,
/// it cancels that call's service and waits for it (VanticServicePort::detachAccessPort).
///
/// The registry is made on first use and never destroyed: a call may still be running on
/// another thread while the process ends. At exit, when no port is in use (VanticExit), it
/// unbinds the facades still registered (endAtExit), before the access ports are closed.
class VanticServicePortHolder
{
public:
    static VanticServicePortHolder& instance();

    /// A new facade on the access port (0: unbound) under a new handle; -1 on failure, which
    /// is recorded.
    int create(int accessPortHandle);
    /// The facade of the handle, which the registry keeps: the reference stays valid until the
    /// handle is erased. An unknown handle throws tarvo::access::AccessPortException with
    /// code 8 and no message.
    VanticServicePort& get(int handle) const;
    /// The facade of the handle shared with the caller: what every exported function with a
    /// handle starts with. An unknown handle throws code 8 as get does, with the message
    /// "Unknown service-port handle " and the handle: the text the C interface records for it.
    static std::shared_ptr<VanticServicePort> lookup(int handle);
    bool has(int handle) const;
    /// 0 for an unknown handle (nothing recorded); otherwise unbinds the facade and unregisters
    /// the handle: 1, or 0 when unbinding failed (recorded; the handle stays).
    int erase(int handle);

    /// Whether a facade still registered is shared beyond the registry: a call is using it.
    bool inUse() const;
    /// The end of the process: unregisters the facades still registered and unbinds them.
    void endAtExit();

    VanticServicePortHolder(const VanticServicePortHolder&) = delete;
    VanticServicePortHolder& operator=(const VanticServicePortHolder&) = delete;

private:
    VanticServicePortHolder() = default;

    /// The facade of the handle; null for an unknown one.
    std::shared_ptr<VanticServicePort> find(int handle) const;

    mutable std::mutex _mutex;
    std::map<unsigned int, std::shared_ptr<VanticServicePort>> _servicePorts;
};
