#pragma once

#include "access/ldm/LocalDeviceManagement.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvo::access {

class KnxPort;

/// The local device management of one KNX port: holds the implementation for the port's
/// interface protocol, serialises every call with one lock and logs each call.
///
/// The lock is recursive: an implementation may itself need a value through this manager
/// on the same thread (the mask version, when the port has none cached yet).
class LocalDeviceManager
{
public:
    using Creator = std::function<std::shared_ptr<LocalDeviceManagement>(KnxPort& port)>;
    /// The implementation for each protocol code (1 EMI1, 2 EMI2, 4 cEMI).
    using Creators = std::map<unsigned int, Creator>;

    /// The implementations over EMI1 (1), EMI2 (2) and cEMI (4); what a KNX port uses unless it
    /// is given its own.
    static Creators defaultCreators();

    explicit LocalDeviceManager(KnxPort& port);
    LocalDeviceManager(KnxPort& port, Creators creators);
    LocalDeviceManager(const LocalDeviceManager&) = delete;
    LocalDeviceManager& operator=(const LocalDeviceManager&) = delete;
    virtual ~LocalDeviceManager();

    /// A new implementation for 1, 2 or 4 (also when that protocol is set already); none for
    /// 16. Any other value, or a protocol this build has no implementation for, leaves the
    /// manager without one and raises UnsupportedProtocolException (4100).
    void setProtocol(unsigned int protocol);
    /// The current implementation (null when none), without the lock: a caller that uses it
    /// directly is not serialised with the manager's calls.
    std::shared_ptr<LocalDeviceManagement> getManagementImpl();
    /// ProtocolNotSetException (4133) when no implementation is set.
    void validateManagment();

    void restart();
    /// One forwarder for each operation of the interface's list.
    TARVO_LOCAL_DEVICE_MANAGEMENT_OPERATIONS(TARVO_LOCAL_DEVICE_MANAGEMENT_FORWARDER)
    unsigned short readMaxApduLength();

private:
    /// Logs the call (text built only when information is logged), then runs it on the
    /// current implementation under the lock.
    template <typename Text, typename Call>
    auto forward(int line, Text text, Call call);

    KnxPort& _port;
    std::recursive_mutex _mutex;
    // Read without the lock by getManagementImpl(), so always accessed atomically.
    std::shared_ptr<LocalDeviceManagement> _management;
    const Creators _creators;
};

} // namespace tarvo::access
