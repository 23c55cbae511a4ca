/*
 * Owns the signals as members and hands them out by reference, so that slots connect to the very
 * objects the handlers emit; such a reference is valid only as long as this object lives.
 */
#include "connector/ConnectorSignals.h"

#include "connector/Packet.h"

namespace tarvo::connector {

ConnectorSignals::ConnectorSignals() = default;

ConnectorSignals::~ConnectorSignals() = default;

ConnectorSignals::PacketSignal& ConnectorSignals::getPacketSignal()
{
    return _packetSignal;
}

ConnectorSignals::PacketSignalRxTx& ConnectorSignals::getPacketSignalRx()
{
    return _packetSignalRx;
}

ConnectorSignals::PacketSignalRxTx& ConnectorSignals::getPacketSignalTx()
{
    return _packetSignalTx;
}

ConnectorSignals::EventSignal& ConnectorSignals::getEventSignal()
{
    return _eventSignal;
}

ConnectorSignals::QueueSignal& ConnectorSignals::getQueueSignal()
{
    return _queueSignal;
}

} // namespace tarvo::connector
