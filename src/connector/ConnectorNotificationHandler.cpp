/*
 * Fires a connector's signals on the thread that calls it. Each virtual route method only forwards
 * to its non-virtual emit counterpart, so a derived handler can override the route step to pick
 * another thread and still reuse the emit step. The heard queries inspect the same signals for
 * connected slots, and the remaining methods keep the flag, trigger and queue level that go with
 * the connector.
 */
#include "connector/ConnectorNotificationHandler.h"

#include "connector/Connector.h"
#include "connector/Packet.h"

namespace tarvo::connector {

ConnectorNotificationHandler::ConnectorNotificationHandler(Connector& connector)
    : _connector(connector)
{
}

ConnectorNotificationHandler::~ConnectorNotificationHandler()
{
    try
    {
        // The derived part is already gone here, so the virtual enableSignals() inside also
        // resolves to this class and just clears the flag. A derived handler has to stop its own
        // work in its own destructor.
        ConnectorNotificationHandler::disableSignals();
    }
    catch (...)
    {
    }
}

void ConnectorNotificationHandler::enableSignals(bool on)
{
    _signalsEnabled.exchange(on);
}

void ConnectorNotificationHandler::disableSignals()
{
    enableSignals(false);
}

bool ConnectorNotificationHandler::areSignalsEnabled() const
{
    return _signalsEnabled.load();
}

void ConnectorNotificationHandler::setQueueSignalTrigger(int trigger)
{
    // A trigger of 0 or -5 is stored as 1, while 25 stays 25.
    _queueSignalTrigger.exchange(trigger < 1 ? 1 : trigger);
}

int ConnectorNotificationHandler::getQueueSignalTrigger() const
{
    return _queueSignalTrigger.load();
}

void ConnectorNotificationHandler::setPreviousQueueSize(int size)
{
    _previousQueueSize = size;
}

int ConnectorNotificationHandler::getPreviousQueueSize() const
{
    return _previousQueueSize;
}

Connector& ConnectorNotificationHandler::getConnector() const
{
    return _connector;
}

void ConnectorNotificationHandler::routeRx(std::shared_ptr<Packet> packet)
{
    emitRouteRx(packet);
}

void ConnectorNotificationHandler::routeTx(std::shared_ptr<Packet> packet)
{
    emitRouteTx(packet);
}

void ConnectorNotificationHandler::routeEvent(unsigned long event)
{
    emitRouteEvent(event);
}

void ConnectorNotificationHandler::routeQueueSignal(int current, int previous)
{
    emitRouteQueueSignal(current, previous);
}

void ConnectorNotificationHandler::emitRouteRx(const std::shared_ptr<Packet>& packet)
{
    // An exception from a slot of the first signal leaves this method before the second is
    // emitted.
    _connector.getPacketSignal()(packet, 0);
    _connector.getPacketSignalRx()(packet);
}

void ConnectorNotificationHandler::emitRouteTx(const std::shared_ptr<Packet>& packet)
{
    _connector.getPacketSignal()(packet, 1);
    _connector.getPacketSignalTx()(packet);
}

void ConnectorNotificationHandler::emitRouteEvent(unsigned long event)
{
    _connector.getEventSignal()(event);
}

void ConnectorNotificationHandler::emitRouteQueueSignal(int current, int previous)
{
    _connector.getQueueSignal()(current, previous);
}

bool ConnectorNotificationHandler::isRxHeard() const
{
    return !_connector.getPacketSignal().empty() || !_connector.getPacketSignalRx().empty() ||
           !_connector.getQueueSignal().empty();
}

bool ConnectorNotificationHandler::isTxHeard() const
{
    return !_connector.getPacketSignal().empty() || !_connector.getPacketSignalTx().empty() ||
           !_connector.getQueueSignal().empty();
}

bool ConnectorNotificationHandler::isEventHeard() const
{
    // With just a queue slot connected this is true, although no slot receives the event itself.
    return !_connector.getEventSignal().empty() || !_connector.getQueueSignal().empty();
}

} // namespace tarvo::connector
