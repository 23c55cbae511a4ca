/*
 * Sets up a running kernel manager and a service port over one KNX port, and takes them down
 * again. The constructor picks who runs the transport layer, builds and starts the kernel layers,
 * and creates the service port last, with a plain pointer to the manager. Cancellation goes
 * straight to that service port, so it reaches every service sharing it.
 */
#include "services/ServicePortManager.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "services/ServicePort.h"
#include "stack/core/KnxStack.h"

namespace tarvo::services {

namespace {

std::shared_ptr<access::KnxPort> knxPortOf(const std::shared_ptr<connector::Connector>& connector)
{
    auto port = std::dynamic_pointer_cast<access::KnxPort>(connector);
    // The cast yields null for a null connector as well as for another port type, so both are
    // refused here, before the kernel manager member is constructed.
    if (!port)
        throw access::UnsupportedPortTypeException("A KNX port is required", 4099);
    return port;
}

/// One step of tearing down; its failure does not stop the next.
template <typename Step>
void bestEffort(Step step) noexcept
{
    // The steps run in a destructor, where an escaping exception would end the process.
    try
    {
        step();
    }
    catch (...)
    {
    }
}

} // namespace

ServicePortManager::ServicePortManager(std::shared_ptr<connector::Connector> connector, bool useKernelTransportLayer)
    : _useKernelTransportLayer(useKernelTransportLayer), _port(knxPortOf(connector))
{
    if (!_useKernelTransportLayer)
        _port->enableLocalTransportLayer(true);
    // The layers get the same flag that decided about the port's local transport layer, so only
    // one of the two sides is asked to carry connections.
    _kernelManager.createDefaultLayers(_port, _useKernelTransportLayer);
    _kernelManager.start();
    _servicePort = std::make_shared<ServicePort>(&_kernelManager, _port);
}

ServicePortManager::~ServicePortManager()
{
    if (!_useKernelTransportLayer)
        bestEffort([this] { _port->enableLocalTransportLayer(false); });
    bestEffort([this] { _kernelManager.stop(); });
    if (!_useKernelTransportLayer)
    {
        bestEffort([this] {
            // The stack is looked up only after the kernel manager's stop, and without one there
            // is nothing to switch back.
            if (const auto stack = _port->getKnxStack())
                stack->useLocalTransportLayer(false);
        });
    }
    _servicePort.reset();
}

std::shared_ptr<ServicePort> ServicePortManager::getServicePort() const
{
    return _servicePort;
}

std::shared_ptr<access::KnxPort> ServicePortManager::getAccessPort() const
{
    return _servicePort->getAccessPortPtr();
}

kernel::KernelManager& ServicePortManager::getKernelManager()
{
    return _kernelManager;
}

void ServicePortManager::cancel()
{
    _servicePort->cancel();
}

bool ServicePortManager::isCancelRequested() const
{
    return _servicePort->isCancelRequested();
}

} // namespace tarvo::services
