#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>

namespace tarvo::connector {

class Packet;

/// The five signals of a connector. Connector derives from this class and hands out the
/// signals; a ConnectorNotificationHandler is made for these signals alone and emits them on
/// the connector's behalf, so the handlers need to know nothing else of the connector.
class ConnectorSignals
{
public:
    using PacketSignal = boost::signals2::signal<void(std::shared_ptr<Packet>, int)>;
    using PacketSignalRxTx = boost::signals2::signal<void(std::shared_ptr<Packet>)>;
    using EventSignal = boost::signals2::signal<void(unsigned long)>;
    using QueueSignal = boost::signals2::signal<void(int, int)>;

    ConnectorSignals();
    ~ConnectorSignals();

    ConnectorSignals(const ConnectorSignals&) = delete;
    ConnectorSignals& operator=(const ConnectorSignals&) = delete;

    /// Every packet with its direction: 0 received, 1 sent.
    PacketSignal& getPacketSignal();
    PacketSignalRxTx& getPacketSignalRx();
    PacketSignalRxTx& getPacketSignalTx();
    EventSignal& getEventSignal();
    /// The backlog of the asynchronous handler's queue: the level now and the one before.
    QueueSignal& getQueueSignal();

private:
    PacketSignal _packetSignal;
    PacketSignalRxTx _packetSignalRx;
    PacketSignalRxTx _packetSignalTx;
    EventSignal _eventSignal;
    QueueSignal _queueSignal;
};

} // namespace tarvo::connector
