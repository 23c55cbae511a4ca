#include "connector/ConnectorNotificationHandler.h"

#include "connector/ConnectorSignals.h"
#include "connector/Packet.h"

namespace tarvo::connector {

ConnectorNotificationHandler::ConnectorNotificationHandler(ConnectorSignals& signals)
    : _signals(signals)
{
}

ConnectorNotificationHandler::~ConnectorNotificationHandler()
{
    try
    {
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

void ConnectorNotificationHandler::switchOff()
{
    enableSignals(false);
}

void ConnectorNotificationHandler::settle()
{
}

bool ConnectorNotificationHandler::areSignalsEnabled() const
{
    return _signalsEnabled.load();
}

void ConnectorNotificationHandler::setQueueSignalTrigger(int trigger)
{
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
    _signals.getPacketSignal()(packet, 0);
    _signals.getPacketSignalRx()(packet);
}

void ConnectorNotificationHandler::emitRouteTx(const std::shared_ptr<Packet>& packet)
{
    _signals.getPacketSignal()(packet, 1);
    _signals.getPacketSignalTx()(packet);
}

void ConnectorNotificationHandler::emitRouteEvent(unsigned long event)
{
    _signals.getEventSignal()(event);
}

void ConnectorNotificationHandler::emitRouteQueueSignal(int current, int previous)
{
    _signals.getQueueSignal()(current, previous);
}

bool ConnectorNotificationHandler::isRxHeard() const
{
    return !_signals.getPacketSignal().empty() || !_signals.getPacketSignalRx().empty() ||
           !_signals.getQueueSignal().empty();
}

bool ConnectorNotificationHandler::isTxHeard() const
{
    return !_signals.getPacketSignal().empty() || !_signals.getPacketSignalTx().empty() ||
           !_signals.getQueueSignal().empty();
}

bool ConnectorNotificationHandler::isEventHeard() const
{
    return !_signals.getEventSignal().empty() || !_signals.getQueueSignal().empty();
}

} // namespace tarvo::connector
