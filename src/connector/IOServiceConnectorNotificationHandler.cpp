/*
 * Turns each routed packet or event into a task on the service's io context. The route overrides
 * wrap their argument in a lambda, and post() schedules it behind the shared gate. Queue signals
 * are not overridden, so they are still emitted on the routing thread.
 */
#include "connector/IOServiceConnectorNotificationHandler.h"

#include "connector/SlotGate.h"
#include "system/Service.h"

#include <asio.hpp>

namespace tarvo::connector {

/// Shared between the handler and its posted tasks: closed when the handler ends.
class IOServiceConnectorNotificationHandler::Lifetime : public SlotGate
{
};

IOServiceConnectorNotificationHandler::IOServiceConnectorNotificationHandler(
    Connector& connector, std::shared_ptr<system::Service> service)
    : ConnectorNotificationHandler(connector)
    , _service(std::move(service))
    , _lifetime(std::make_shared<Lifetime>())
{
}

IOServiceConnectorNotificationHandler::~IOServiceConnectorNotificationHandler()
{
    // This has to happen here, while the base part that the tasks emit through still exists.
    _lifetime->close();
}

template <typename Emit>
void IOServiceConnectorNotificationHandler::post(Emit emit)
{
    // The task owns a share of the gate, so it can ask the gate even after the handler is gone;
    // the raw this inside emit is used only once the gate lets the call through.
    asio::post(_service->getService(), [lifetime = _lifetime, emit = std::move(emit)] { lifetime->call(emit); });
}

void IOServiceConnectorNotificationHandler::routeRx(std::shared_ptr<Packet> packet)
{
    post([this, packet = std::move(packet)] { emitRouteRx(packet); });
}

void IOServiceConnectorNotificationHandler::routeTx(std::shared_ptr<Packet> packet)
{
    post([this, packet = std::move(packet)] { emitRouteTx(packet); });
}

void IOServiceConnectorNotificationHandler::routeEvent(unsigned long event)
{
    post([this, event] { emitRouteEvent(event); });
}

std::shared_ptr<system::Service> IOServiceConnectorNotificationHandler::getService() const
{
    return _service;
}

} // namespace tarvo::connector
