#pragma once

#include <atomic>
#include <memory>

namespace tarvo::connector {

class Connector;
class Packet;

/// Decides on which thread a connector's signals are emitted. This base emits
/// synchronously on the thread that routes, whatever its enabled flag says (the flag
/// only matters to the asynchronous handler). Slots of a synchronous handler therefore
/// run inside whatever lock the routing thread holds, and their exceptions reach it.
class ConnectorNotificationHandler
{
public:
    explicit ConnectorNotificationHandler(Connector& connector);
    virtual ~ConnectorNotificationHandler();

    ConnectorNotificationHandler(const ConnectorNotificationHandler&) = delete;
    ConnectorNotificationHandler& operator=(const ConnectorNotificationHandler&) = delete;

    virtual void enableSignals(bool on);
    virtual void disableSignals();
    virtual bool areSignalsEnabled() const;
    /// The step of the queue-level signal and the largest batch of one worker pass;
    /// values below 1 are taken as 1.
    virtual void setQueueSignalTrigger(int trigger);
    virtual void routeRx(std::shared_ptr<Packet> packet);
    virtual void routeTx(std::shared_ptr<Packet> packet);
    virtual void routeEvent(unsigned long event);
    virtual void routeQueueSignal(int current, int previous);

    int getQueueSignalTrigger() const;
    void setPreviousQueueSize(int size);
    int getPreviousQueueSize() const;
    Connector& getConnector() const;

protected:
    /// Packet signal with (packet, 0), then the received-packet signal.
    void emitRouteRx(const std::shared_ptr<Packet>& packet);
    /// Packet signal with (packet, 1), then the sent-packet signal.
    void emitRouteTx(const std::shared_ptr<Packet>& packet);
    void emitRouteEvent(unsigned long event);
    void emitRouteQueueSignal(int current, int previous);
    /// Whether a slot would see a received packet, a sent packet or an event emitted now,
    /// directly or as part of the queue-level signal's backlog.
    bool isRxHeard() const;
    bool isTxHeard() const;
    bool isEventHeard() const;

private:
    Connector& _connector;
    std::atomic<bool> _signalsEnabled{false};
    std::atomic<int> _queueSignalTrigger{25};
    int _previousQueueSize = 0;
};

} // namespace tarvo::connector
