#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Mutex.h>
#include <Poco/Semaphore.h>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Poco {
class Exception;
}

namespace tarvo::connector {

class Packet;
class PacketFactory;
class ConnectorNotificationHandler;

/// The base of everything that moves packets: one life cycle (open, close,
/// reinitialise after a reset), one way of reporting errors (the last error as
/// properties plus event 0) and five signals that the connector never emits itself
/// but hands to its notification handler.
///
/// The handler a connector makes for itself is an AsyncConnectorNotificationHandler:
/// every slot then runs on its notification worker, never on the routing thread and
/// never under a connector or property lock. A subclass may install a synchronous
/// ConnectorNotificationHandler instead (setNotificationHandler); its slots then run
/// on the routing thread, inside whatever lock that thread holds (the connector mutex
/// for events 1 to 4, the property lock for event 12).
///
/// open() returns once the notification worker has delivered events 1 and 2 (1 and 0 when
/// it fails), close() once it has delivered events 3 and 4, each waiting after it released
/// the connector mutex; a caller that holds a lock of its own across them can move that wait
/// behind its lock with a DeferredDelivery. Called on the connector's own notification worker
/// (from one of its slots) they cannot wait for it: the events follow once the slot returns.
///
/// Template method: open(), close(), isOpen(), enumerate() and reinitializeAfterReset()
/// take the connector mutex and call the matching *Impl hook. The hooks run under that
/// (non-recursive) mutex: inside them use isOpenImpl(), never isOpen(). Code that runs
/// on workers the hooks wait for (receive/transmit workers, slots) must not wait for the
/// connector mutex either.
///
/// Lock order: connector mutex, then queue connector mutex, then packet queue mutex; a
/// property lock before the notification handler's locks.
class Connector : public utility::PropertyCollection
{
public:
    enum State
    {
        Opening = 0,
        Open = 1,
        Closing = 2,
        Closed = 3
    };

    /// Event numbers that the connector routes itself; subclasses add others.
    enum Event : unsigned long
    {
        EventError = 0,
        EventOpening = 1,
        EventOpened = 2,
        EventClosing = 3,
        EventClosed = 4,
        EventPropertyModified = 12
    };

    using PacketSignal = boost::signals2::signal<void(std::shared_ptr<Packet>, int)>;
    using PacketSignalRxTx = boost::signals2::signal<void(std::shared_ptr<Packet>)>;
    using EventSignal = boost::signals2::signal<void(unsigned long)>;
    using QueueSignal = boost::signals2::signal<void(int, int)>;

    static const std::string& PortType;
    static const std::string& ConnectorTypeLabel;
    static const std::string& LastErrorCode;
    static const std::string& LastErrorMessage;

    /// Blocks event 12 for its lifetime; the outermost blocker routes one event 12 when
    /// it ends, so that a batch of writes shows as a single change.
    class PropertyModifiedSignalBlocker
    {
    public:
        explicit PropertyModifiedSignalBlocker(Connector& connector);
        ~PropertyModifiedSignalBlocker();

        PropertyModifiedSignalBlocker(const PropertyModifiedSignalBlocker&) = delete;
        PropertyModifiedSignalBlocker& operator=(const PropertyModifiedSignalBlocker&) = delete;

    private:
        Connector& _connector;
        bool _wasBlocked;
    };

    Connector();
    explicit Connector(std::shared_ptr<PacketFactory> factory);
    /// Copies the properties and shares the packet factory; everything else is fresh.
    Connector(const Connector& other);
    /// Takes over only the other's packet factory.
    Connector& operator=(const Connector& other);
    /// Switches signals off (delivering what is queued) and deletes the handler. It does
    /// not close: a subclass that needs closeImpl calls close() in its own destructor.
    /// Slots still delivered here would see a connector whose subclass part is gone, so a
    /// subclass switches signals off in its own destructor (QueueConnector::stopWorkers).
    /// A connector must never be destroyed from one of its own slots.
    ~Connector() override;

    void setPropertyUnsafe(const std::string& key, const Poco::Dynamic::Var& value) override;
    using utility::PropertyCollection::setPropertyUnsafe;

    // Life cycle

    virtual void open();
    virtual void close();
    virtual bool isOpen() const;
    void enumerate(std::vector<utility::PropertyCollection>& out);
    void reinitializeAfterReset();
    void resetProperties();
    void setPreferredSettings();
    void setState(State state);
    State getState() const;

    // Packets and events

    /// Base: drops the packet.
    virtual void send(std::shared_ptr<Packet> packet);
    /// Base: an empty pointer.
    virtual std::shared_ptr<Packet> receive();
    /// Base: an empty pointer at once.
    virtual std::shared_ptr<Packet> waitReceive(long milliseconds);
    virtual void clearRx();
    virtual void clearTx();
    virtual std::string getDescription() const;
    /// Refuses keys marked read-only ("The property {} is read only").
    virtual void writeProperty(const std::string& key, const Poco::Dynamic::Var& value);
    virtual void getPersistentPropertyKeys(std::set<std::string>& keys) const;

    /// Stamps the packet and hands it to the notification handler as received.
    virtual void routeRx(std::shared_ptr<Packet> packet);
    /// Stamps the packet and hands it to the notification handler as sent.
    virtual void routeTx(std::shared_ptr<Packet> packet);
    /// Hands the event number to the notification handler.
    virtual void routeEvent(unsigned long event);

    /// Sets "frame.timestamp" and, when still empty, "frame.connector_description".
    void setPacketProperties(const std::shared_ptr<Packet>& packet) const;

    virtual std::shared_ptr<Packet> create(const uint8_t* data, unsigned long size);
    std::shared_ptr<PacketFactory> getPacketFactory() const;
    void setPacketFactory(std::shared_ptr<PacketFactory> factory);

    // Signals

    /// Every packet with its direction: 0 received, 1 sent.
    PacketSignal& getPacketSignal();
    /// The received packets alone.
    PacketSignalRxTx& getPacketSignalRx();
    /// The sent packets alone.
    PacketSignalRxTx& getPacketSignalTx();
    /// Every event the connector routes (Event, and the events of subclasses).
    EventSignal& getEventSignal();
    /// The backlog of the asynchronous handler's queue as it drains past a multiple of the
    /// trigger (setQueueSignalTrigger): the level now and the one before.
    QueueSignal& getQueueSignal();

    /// Switching off lets the notification worker deliver what is queued first; that wait
    /// is bounded (see AsyncConnectorNotificationHandler::enableSignals).
    void enableSignals(bool on);
    void disableSignals();
    bool areSignalsEnabled() const;
    void setQueueSignalTrigger(int trigger);
    /// When set, close() leaves the signals on.
    void keepSignalsEnabled(bool keep);
    void blockPropertyModifiedSignal(bool block);
    bool arePropertyModifiedSignalBlocked() const;

    ConnectorNotificationHandler& getNotificationHandler();
    const ConnectorNotificationHandler& getNotificationHandler() const;

    // Properties and errors

    /// Merges other into the properties, overwriting; routes no event 12.
    void setProperties(const utility::PropertyCollection& other);
    std::string getPropertyDescription(const std::string& key) const;
    std::string getConnectorType() const;
    unsigned int getLastErrorCode() const;
    std::string getLastErrorMessage() const;
    void setLastErrorCode(unsigned int code);
    void setLastErrorMessage(const std::string& message);
    /// Records e (code, or 1 for code 0; display text), routes event 0 and rethrows e
    /// with its own dynamic type.
    [[noreturn]] void raiseError(const Poco::Exception& e);

    // Semaphore (initial 1, maximum 10) for callers that serialise a send-and-wait

    void waitSem();
    /// Throws Poco::TimeoutException when the time runs out.
    void waitSem(long milliseconds);
    bool tryWaitSem(long milliseconds);
    /// Fails with the semaphore's own error above the maximum.
    void setSem();

protected:
    virtual void resetPropertiesImpl();
    virtual void enumerateImpl(std::vector<utility::PropertyCollection>& out);
    virtual void openImpl();
    virtual void closeImpl();
    virtual bool isOpenImpl() const;
    virtual void reinitializeAfterResetImpl();
    virtual void setPreferredSettingsImpl();

    /// Lets the handler deliver what it accepted: with signals off, all it accepted before
    /// they went off, and then stop its worker; with signals on, what it accepted before the
    /// call. Called after the connector mutex is released. `untilDelivered`: the caller holds
    /// no lock, and the wait goes on however long the slots take; otherwise it gives up on a
    /// worker that makes no progress. Either way it is not made where it would wait for the
    /// calling thread (AsyncConnectorNotificationHandler), and nothing accepted is dropped.
    /// True when everything is delivered.
    bool settleSignals(bool untilDelivered = false) noexcept;
    /// settleSignals(), unless a DeferredDelivery of the calling thread covers the connector:
    /// that makes the wait later. What open() and close() call last.
    void awaitDelivery() noexcept;

    /// Records the error as raiseError does, without rethrowing.
    void recordError(const Poco::Exception& e);

    /// Hands an already stamped packet to the notification handler.
    void notifyRx(const std::shared_ptr<Packet>& packet);
    void notifyTx(const std::shared_ptr<Packet>& packet);

    /// Replaces the notification handler (the replaced one is switched off and deleted).
    /// Only while no other thread uses the connector, normally in a subclass constructor.
    void setNotificationHandler(std::unique_ptr<ConnectorNotificationHandler> handler);

    void initConnectorProperties();

private:
    friend class DeferredDelivery;

    /// The property-modified event after a write, when it is switched on.
    void routePropertyModified();
    /// Stops the handler from accepting notifications; under the connector mutex, a
    /// handler with a worker delivers nothing here (see settleSignals()).
    void switchSignalsOff();
    /// For DeferredDelivery: keeps the handler's worker from delivering, or lets it go on.
    void holdSignals(bool hold);
    /// For DeferredDelivery: runs the action once the handler has delivered what it accepted
    /// so far; at once with a handler that emits on the routing thread.
    void whenSignalsDelivered(std::function<void()> action);

    mutable Poco::FastMutex _mutex;
    mutable std::mutex _factoryMutex;
    std::shared_ptr<PacketFactory> _packetFactory;
    Poco::Semaphore _semaphore;
    PacketSignal _packetSignal;
    PacketSignalRxTx _packetSignalRx;
    PacketSignalRxTx _packetSignalTx;
    EventSignal _eventSignal;
    QueueSignal _queueSignal;
    std::atomic<bool> _propertyModifiedEnabled{true};
    std::atomic<bool> _keepSignals{false};
    mutable std::atomic<bool> _open{false};
    std::atomic<State> _state{Closed};
    std::unique_ptr<ConnectorNotificationHandler> _handler;
};

/// Records e on the connector (code, display text), routes event 0 and rethrows e.
[[noreturn]] void raiseError(Connector& connector, const Poco::Exception& e);

} // namespace tarvo::connector
