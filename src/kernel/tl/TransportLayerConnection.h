#pragma once

#include "connector/PoolTimer.h"
#include "knx/cemi/TelegramView.h"

#include <cstdint>
#include <memory>

namespace tarvo::kernel {

class ProtocolLayer;
class ProtocolPacket;
class ProtocolStack;

namespace tl {

/// The time-outs of a transport connection's timers in milliseconds (tests shorten them).
struct TransportLayerTimeouts
{
    long connection = 6000;
    long acknowledge = 3000;
};

/// The transport layer's record of one remote device: state, sequence numbers, repetitions,
/// the last connected-data request and the connection and acknowledge timers. Each packet that
/// concerns the connection becomes one event of the state table (onPacket); the cell's action
/// works on the record, and the cell's next state follows when the action returns. The record is
/// touched only by the protocol stack's event worker; the timers' callbacks run on the shared
/// pool and only queue a timer event (a packet of type 1 whose one payload byte tells which
/// timer fired) on the stack's event queue.
class TransportLayerConnection
{
public:
    enum State : int
    {
        Closed = 0,
        OpenIdle = 1,
        OpenWait = 2,
        Connecting = 3
    };

    /// The payload byte of a timer event.
    enum TimerKind : std::uint8_t
    {
        ConnectionTimeout = 0,
        AcknowledgeTimeout = 1
    };

    /// How often a connected-data request is sent again before the connection is given up.
    static constexpr std::uint8_t MaxRepetitions = 3;

    /// Starts no timer.
    TransportLayerConnection(unsigned int address, ProtocolStack* stack, TransportLayerTimeouts timeouts = TransportLayerTimeouts());
    /// Stops the acknowledge timer, then the connection timer (a running callback is waited for).
    ~TransportLayerConnection();

    TransportLayerConnection(const TransportLayerConnection&) = delete;
    TransportLayerConnection& operator=(const TransportLayerConnection&) = delete;

    void setState(int state);
    int getState() const;
    bool isClosed() const;

    void resetSequenceNumberTx();
    /// (n + 1) modulo 16.
    void incrementSequenceNumberTx();
    void setSequenceNumberTx(std::uint8_t number);
    std::uint8_t getSequenceNumberTx() const;
    void resetSequenceNumberRx();
    void incrementSequenceNumberRx();
    void setSequenceNumberRx(std::uint8_t number);
    std::uint8_t getSequenceNumberRx() const;

    void resetRepeatCount();
    void incrementRepeatCount();
    void setRepeatCount(std::uint8_t count);
    std::uint8_t getRepeatCount() const;

    void setConnectionAddress(unsigned int address);
    unsigned int getConnectionAddress() const;
    void setEverSeenSignOfLife(bool seen);
    bool getEverSeenSignOfLife() const;
    void setDataRequest(std::shared_ptr<ProtocolPacket> request);
    std::shared_ptr<ProtocolPacket> getDataRequest() const;
    void setProtocolStack(ProtocolStack* stack);
    /// Poco::NullPointerException "protocolStack_" when none is set.
    ProtocolStack& getProtocolStack() const;

    /// Every start is preceded by a stop, so starting a running timer re-arms it in full. The
    /// timers are one-shot connector::PoolTimers on the shared pool: a start or a stop waits
    /// for no pool thread, only for a callback that runs at that moment.
    void startConnectionTimer();
    void stopConnectionTimer();
    void restartConnectionTimer();
    void startAcknowledgeTimer();
    void stopAcknowledgeTimer();

    /// The callbacks of the timers (given the timer that fired): each queues its timer event.
    void onConnectionTimer(connector::PoolTimer& timer);
    void onAcknowledgeTimer(connector::PoolTimer& timer);
    /// Queues a timer event of the kind for the address on the stack's event queue.
    static void postTimerEvent(ProtocolStack& stack, unsigned int address, std::uint8_t kind);

    /// Derives the packet's event with this record's numbers and runs the event's cell of the
    /// state table in the record's state, `layer` being the transport layer; the state changes
    /// only when the action returns normally. A packet that stands for no event changes nothing.
    void onPacket(ProtocolLayer& layer, const std::shared_ptr<ProtocolPacket>& packet);
    /// The same with the packet's telegram already read into `frame` (null: read it here).
    void onPacket(ProtocolLayer& layer, const std::shared_ptr<ProtocolPacket>& packet, knx::cemi::TelegramView* frame);

private:
    /// The event that the packet (its telegram in `frame` for a telegram packet) stands for
    /// with this record's numbers, or TransportLayerStateTable::NoEvent.
    int deriveEvent(const ProtocolPacket& packet, const knx::cemi::TelegramView& frame) const;

    int _state = Closed;
    std::uint8_t _sequenceNumberTx = 0;
    std::uint8_t _sequenceNumberRx = 0;
    std::uint8_t _repeatCount = 0;
    unsigned int _connectionAddress;
    bool _everSeenSignOfLife = false;
    std::shared_ptr<ProtocolPacket> _dataRequest;
    ProtocolStack* _stack;
    // Destroyed in reverse order: the acknowledge timer first, then the connection timer.
    connector::PoolTimer _connectionTimer;
    connector::PoolTimer _acknowledgeTimer;
};

} // namespace tl
} // namespace tarvo::kernel
