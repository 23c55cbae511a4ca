#pragma once

#include "connector/ConnectorNotificationHandler.h"

#include <memory>

namespace tarvo::system {
class Service;
}

namespace tarvo::connector {

/// Posts every emission of its connector to the io context of a tarvo::system::Service,
/// so that the signals are emitted on whichever threads run that context. Like the base
/// handler it does not consult its enabled flag.
///
/// A task that runs after the handler is gone does nothing; the destructor waits for an
/// emission already running on another thread, so slots never see a destroyed connector.
class IOServiceConnectorNotificationHandler : public ConnectorNotificationHandler
{
public:
    IOServiceConnectorNotificationHandler(Connector& connector, std::shared_ptr<system::Service> service);
    ~IOServiceConnectorNotificationHandler() override;

    void routeRx(std::shared_ptr<Packet> packet) override;
    void routeTx(std::shared_ptr<Packet> packet) override;
    void routeEvent(unsigned long event) override;

    std::shared_ptr<system::Service> getService() const;

private:
    class Lifetime;

    template <typename Emit>
    void post(Emit emit);

    std::shared_ptr<system::Service> _service;
    std::shared_ptr<Lifetime> _lifetime;
};

} // namespace tarvo::connector
