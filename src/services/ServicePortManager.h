#pragma once

#include "kernel/KernelManager.h"

#include <memory>

namespace tarvo::access {
class KnxPort;
}

namespace tarvo::connector {
class Connector;
}

namespace tarvo::services {

class ServicePort;

/// Owns a started kernel manager over a KNX port and the service port built on both. The
/// kernel manager runs its own transport layer, or (useKernelTransportLayer false) the port's
/// local transport layer carries the connections. Services built on the service port must
/// not outlive the manager: the service port only uses its kernel manager.
class ServicePortManager
{
public:
    /// UnsupportedPortTypeException "A KNX port is required" (4099) when the connector is not
    /// a KNX port.
    ServicePortManager(std::shared_ptr<connector::Connector> connector, bool useKernelTransportLayer);
    /// Switches the port's local transport layer off again (when it was used) and stops the
    /// kernel manager; failures of these steps are swallowed.
    ~ServicePortManager();
    ServicePortManager(const ServicePortManager&) = delete;
    ServicePortManager& operator=(const ServicePortManager&) = delete;

    std::shared_ptr<ServicePort> getServicePort() const;
    std::shared_ptr<access::KnxPort> getAccessPort() const;
    kernel::KernelManager& getKernelManager();
    void cancel();
    bool isCancelRequested() const;

private:
    bool _useKernelTransportLayer;
    std::shared_ptr<access::KnxPort> _port;
    kernel::KernelManager _kernelManager;
    std::shared_ptr<ServicePort> _servicePort;
};

} // namespace tarvo::services
