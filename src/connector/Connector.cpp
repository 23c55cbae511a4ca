/*
 * Runs the life cycle, properties and error reporting of a connector and passes its notifications
 * on to a handler. open() and close() do their work in hooks under the connector mutex, queue
 * events as they go, and wait for delivery only after the mutex is released. Property writes and
 * errors end in routeEvent() as well, so they need a handler from construction to destruction.
 * State, open flag and signal switches are atomics that can be read without the mutex, and the
 * packet factory has a mutex of its own.
 */
#include "connector/Connector.h"

#include "connector/AsyncConnectorNotificationHandler.h"
#include "connector/DeferredDelivery.h"
#include "connector/Packet.h"
#include "connector/PacketFactory.h"
#include "utility/Lasting.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.connector.Connector");
    return instance;
}

struct DefaultProperty
{
    // Refers to the caller's string instead of copying it, so a table entry must not outlive its
    // key.
    const std::string& key;
    const char* description;
    bool readOnly;
};

} // namespace

const std::string& Connector::PortType = utility::lastingText("port.type");
const std::string& Connector::ConnectorTypeLabel = utility::lastingText("Connector");
const std::string& Connector::LastErrorCode = utility::lastingText("last_error_code");
const std::string& Connector::LastErrorMessage = utility::lastingText("last_error_message");

// PropertyModifiedSignalBlocker

Connector::PropertyModifiedSignalBlocker::PropertyModifiedSignalBlocker(Connector& connector)
    : _connector(connector)
    , _wasBlocked(connector.arePropertyModifiedSignalBlocked())
{
    // The earlier setting was saved by the initialiser before this line changes it. With nested
    // blockers the outer one saves false and the inner one true, so the inner one's end changes
    // nothing and the outer one's end unblocks.
    _connector.blockPropertyModifiedSignal(true);
}

Connector::PropertyModifiedSignalBlocker::~PropertyModifiedSignalBlocker()
{
    if (_wasBlocked)
        return;
    _connector.blockPropertyModifiedSignal(false);
    try
    {
        // Calls routeEvent directly, so event 12 goes out even when no property was written during
        // the blocker's life.
        _connector.routeEvent(EventPropertyModified);
    }
    catch (...)
    {
        // A destructor must not throw; the handler reports its own failures.
    }
}

// Construction

Connector::Connector()
    : Connector(std::make_shared<PacketFactory>())
{
}

// The handler is created before the properties are written, because a write that reaches
// setPropertyUnsafe() routes event 12 through it. A null factory ends construction with an
// exception.
Connector::Connector(std::shared_ptr<PacketFactory> factory)
    : _packetFactory(std::move(factory))
    , _semaphore(1, 10)
    , _handler(std::make_unique<AsyncConnectorNotificationHandler>(*this))
{
    poco_check_ptr(_packetFactory);
    initConnectorProperties();
}

// The handler is bound to the connector passed to its constructor, so the copy needs its own.
// Slots connected to the other's signals are not carried over, and the copy starts in state Closed
// even if the other is open.
Connector::Connector(const Connector& other)
    : utility::PropertyCollection(other)
    , _packetFactory(other.getPacketFactory())
    , _semaphore(1, 10)
    , _handler(std::make_unique<AsyncConnectorNotificationHandler>(*this))
{
}

Connector& Connector::operator=(const Connector& other)
{
    // The getter has released the other's factory mutex before the setter locks this one, so two
    // connectors assigned to each other at once cannot deadlock.
    if (this != &other)
        setPacketFactory(other.getPacketFactory());
    return *this;
}

Connector::~Connector()
{
    try
    {
        if (_handler)
            _handler->disableSignals();
    }
    catch (...)
    {
    }
    // Runs even if switching off threw, and while the signals, mutexes and properties of the
    // connector still exist.
    _handler.reset();
}

void Connector::initConnectorProperties()
{
    const DefaultProperty defaults[] = {
        {PortType, "Port Type", false},
        {LastErrorCode, "Last Error Code", true},
        {LastErrorMessage, "Last Error Message", true},
    };
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(LastErrorCode, Poco::UInt32(0));
    setProperty(LastErrorMessage, std::string());
    for (const auto& entry : defaults)
    {
        // The read-only mark is enforced by writeProperty(); setLastErrorCode() and
        // setLastErrorMessage() go through setProperty() and so can still update the two error
        // properties.
        utility::PropertyMeta::setDescription(*this, entry.key, entry.description);
        utility::PropertyMeta::setReadOnly(*this, entry.key, entry.readOnly);
    }
    for (const auto& entry : defaults)
        utility::PropertyMeta::setVisible(*this, entry.key, false);
}

void Connector::setPropertyUnsafe(const std::string& key, const Poco::Dynamic::Var& value)
{
    // Stores first, so that the event never announces a value that is not there yet; if storing
    // throws, no event is routed.
    utility::PropertyCollection::setPropertyUnsafe(key, value);
    routePropertyModified();
}

void Connector::routePropertyModified()
{
    if (_propertyModifiedEnabled.load())
        routeEvent(EventPropertyModified);
}

// Life cycle

void Connector::open()
{
    std::unique_ptr<Poco::Exception> failure;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        // Starts as true so that an exception from isOpenImpl(), before the real setting is read,
        // does not switch the signals off.
        bool signalsWereOn = true;
        try
        {
            if (isOpenImpl())
                return;
            signalsWereOn = areSignalsEnabled();
            enableSignals(true);
            setState(Opening);
            routeEvent(EventOpening);
            openImpl();
            // Set only once openImpl() has returned, so a hook that throws leaves the flag as it
            // was.
            _open.store(true);
            setState(Open);
            routeEvent(EventOpened);
        }
        catch (const Poco::Exception& e)
        {
            poco_error(logger(), fmt::format("Open failed: {}", e.displayText()));
            // Must come before the signals are switched off, or the handler would no longer accept
            // event 0.
            recordError(e);
            // A failed open must not leave behind a notification worker that nobody
            // switches off: restore the signal state it found.
            if (!signalsWereOn && !_keepSignals.load())
                switchSignalsOff();
            // The clone keeps the exception's dynamic type and carries it out of the locked block,
            // so that it can be thrown after the mutex is released and the events are delivered.
            failure.reset(e.clone());
        }
    }
    // Events 1 and 2, or 1 and 0 of a failure, are delivered before open returns or the
    // exception leaves, and outside the mutex, so that a slot may ask isOpen().
    awaitDelivery();
    if (failure)
        failure->rethrow();
}

void Connector::close()
{
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        try
        {
            if (!isOpenImpl())
                return;
            setState(Closing);
            routeEvent(EventClosing);
            closeImpl();
            _open.store(false);
            setState(Closed);
            routeEvent(EventClosed);
            // Comes after event 4 is routed, so that the handler still accepts it. The wait below
            // then takes the settle() path, or the flush() path when the signals are kept on.
            if (!_keepSignals.load())
                switchSignalsOff();
        }
        catch (const Poco::Exception& e)
        {
            poco_error(logger(), fmt::format("error close {}", e.displayText()));
            raiseError(e);
        }
    }
    // Events 3 and 4 are delivered before close returns, outside the mutex.
    awaitDelivery();
}

// Both callers hold the connector mutex. Waiting for the worker here could deadlock with a slot
// that calls isOpen(), so an asynchronous handler is only told to stop accepting, and the delivery
// is awaited later by awaitDelivery().
void Connector::switchSignalsOff()
{
    if (auto* async = dynamic_cast<AsyncConnectorNotificationHandler*>(_handler.get()))
        async->switchOff();
    else
        _handler->enableSignals(false);
}

bool Connector::settleSignals(bool untilDelivered) noexcept
{
    try
    {
        if (auto* async = dynamic_cast<AsyncConnectorNotificationHandler*>(_handler.get()))
        {
            const auto wait = untilDelivered ? AsyncConnectorNotificationHandler::Wait::UntilDelivered
                                             : AsyncConnectorNotificationHandler::Wait::WhileProgressing;
            // flush() leaves the worker running for further notifications, while settle() also
            // ends it, which is right only once signals are off. A handler of another kind has
            // nothing to wait for, as its slots ran during routing.
            return async->areSignalsEnabled() ? async->flush(wait) : async->settle(wait);
        }
    }
    catch (...)
    {
    }
    return true;
}

void Connector::awaitDelivery() noexcept
{
    // The result of the wait is dropped, so open() and close() do not report events that are still
    // undelivered when it gives up.
    if (!DeferredDelivery::defer(*this))
        settleSignals();
}

void Connector::holdSignals(bool hold)
{
    if (auto* async = dynamic_cast<AsyncConnectorNotificationHandler*>(&getNotificationHandler()))
    {
        if (hold)
            async->hold();
        else
            async->resume();
    }
}

void Connector::whenSignalsDelivered(std::function<void()> action)
{
    if (auto* async = dynamic_cast<AsyncConnectorNotificationHandler*>(_handler.get()))
        async->whenDelivered(std::move(action));
    else if (action)
        action();
}

bool Connector::isOpen() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    // Blocks while another thread is inside open() or close(). The hook's answer is written back
    // to _open, so the flag follows a subclass that determines its state in its own way.
    const bool open = isOpenImpl();
    _open.store(open);
    return open;
}

void Connector::enumerate(std::vector<utility::PropertyCollection>& out)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    enumerateImpl(out);
}

void Connector::reinitializeAfterReset()
{
    // Checked without the mutex first, so that a call during Closing or Closed returns without
    // waiting. Opening is let through because the open in progress may succeed by the time the
    // mutex is free.
    const State state = getState();
    if (state != Open && state != Opening)
        return;
    poco_information(logger(), "reinitializeAfterReset (wait for mutex)");
    Poco::FastMutex::ScopedLock lock(_mutex);
    // The state may have changed during the wait: Opening (0) may now be Open (1), which goes on,
    // or a close may have made it Closed (3), which returns.
    if (getState() != Open)
        return;
    poco_information(logger(), "reinitializeAfterReset ...");
    reinitializeAfterResetImpl();
    poco_information(logger(), "... reinitializeAfterReset done");
}

void Connector::resetProperties()
{
    poco_information(logger(), "resetProperties");
    resetPropertiesImpl();
}

void Connector::setPreferredSettings()
{
    setPreferredSettingsImpl();
}

void Connector::setState(State state)
{
    // Changes the reported state alone. isOpen() relies on isOpenImpl() and _open, so setting Open
    // here does not open the connector.
    _state.exchange(state);
}

Connector::State Connector::getState() const
{
    return _state.load();
}

// Packets and events

void Connector::send(std::shared_ptr<Packet>)
{
}

std::shared_ptr<Packet> Connector::receive()
{
    return {};
}

std::shared_ptr<Packet> Connector::waitReceive(long)
{
    return {};
}

void Connector::clearRx()
{
}

void Connector::clearTx()
{
}

std::string Connector::getDescription() const
{
    return ConnectorTypeLabel;
}

void Connector::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (utility::PropertyMeta::isReadOnly(*this, key))
        throw Poco::Exception(fmt::format("The property {} is read only", key));
    setProperty(key, value);
}

void Connector::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    // Adds to the set without clearing it, so an override can call this and insert its own keys.
    // The last error is left out and does not count as persistent.
    keys.insert(PortType);
}

void Connector::routeRx(std::shared_ptr<Packet> packet)
{
    // Stamped before the hand-over, so that slots see the finished packet. A null packet is not
    // stamped but is still passed to the handler.
    setPacketProperties(packet);
    notifyRx(packet);
}

void Connector::routeTx(std::shared_ptr<Packet> packet)
{
    setPacketProperties(packet);
    notifyTx(packet);
}

void Connector::routeEvent(unsigned long event)
{
    _handler->routeEvent(event);
}

void Connector::notifyRx(const std::shared_ptr<Packet>& packet)
{
    _handler->routeRx(packet);
}

void Connector::notifyTx(const std::shared_ptr<Packet>& packet)
{
    _handler->routeTx(packet);
}

void Connector::setPacketProperties(const std::shared_ptr<Packet>& packet) const
{
    if (!packet || !Packet::arePropertiesEnabled())
        return;
    // The timestamp is renewed on every routing, but an existing description stays: a packet
    // routed by one connector and then by a second has the second's time and the first's
    // description.
    packet->setTimestamp();
    if (packet->lacksConnectorDescription())
        packet->setConnectorDescription(getDescription());
}

std::shared_ptr<Packet> Connector::create(const uint8_t* data, unsigned long size)
{
    // The returned shared pointer keeps the factory alive for this call even if setPacketFactory()
    // replaces it meanwhile.
    return getPacketFactory()->create(data, size);
}

std::shared_ptr<PacketFactory> Connector::getPacketFactory() const
{
    // Uses a separate mutex because hooks already hold the non-recursive connector mutex and must
    // still be able to create packets.
    std::lock_guard<std::mutex> lock(_factoryMutex);
    return _packetFactory;
}

void Connector::setPacketFactory(std::shared_ptr<PacketFactory> factory)
{
    // Rejects null before anything changes, so that create() can use the factory unchecked.
    poco_check_ptr(factory);
    std::lock_guard<std::mutex> lock(_factoryMutex);
    _packetFactory = std::move(factory);
}

// Signals

Connector::PacketSignal& Connector::getPacketSignal()
{
    return _packetSignal;
}

Connector::PacketSignalRxTx& Connector::getPacketSignalRx()
{
    return _packetSignalRx;
}

Connector::PacketSignalRxTx& Connector::getPacketSignalTx()
{
    return _packetSignalTx;
}

Connector::EventSignal& Connector::getEventSignal()
{
    return _eventSignal;
}

Connector::QueueSignal& Connector::getQueueSignal()
{
    return _queueSignal;
}

void Connector::enableSignals(bool on)
{
    _handler->enableSignals(on);
}

void Connector::disableSignals()
{
    enableSignals(false);
}

bool Connector::areSignalsEnabled() const
{
    return _handler->areSignalsEnabled();
}

void Connector::setQueueSignalTrigger(int trigger)
{
    _handler->setQueueSignalTrigger(trigger);
}

void Connector::keepSignalsEnabled(bool keep)
{
    // Switches nothing by itself; the value is read when close() or a failed open() is about to
    // turn the signals off.
    _keepSignals.exchange(keep);
}

void Connector::blockPropertyModifiedSignal(bool block)
{
    // The flag is stored inverted. Unblocking here sends no event for writes made in the meantime;
    // only PropertyModifiedSignalBlocker does that.
    _propertyModifiedEnabled.exchange(!block);
}

bool Connector::arePropertyModifiedSignalBlocked() const
{
    return !_propertyModifiedEnabled.load();
}

ConnectorNotificationHandler& Connector::getNotificationHandler()
{
    return *_handler;
}

const ConnectorNotificationHandler& Connector::getNotificationHandler() const
{
    return *_handler;
}

void Connector::setNotificationHandler(std::unique_ptr<ConnectorNotificationHandler> handler)
{
    // A null handler is refused while the old one is still in place, because routing uses _handler
    // without a check. Connected slots survive the exchange, as the signals belong to the
    // connector.
    poco_check_ptr(handler);
    if (_handler)
        _handler->disableSignals();
    _handler = std::move(handler);
}

// Properties and errors

void Connector::setProperties(const utility::PropertyCollection& other)
{
    join(other, true);
}

std::string Connector::getPropertyDescription(const std::string& key) const
{
    return utility::PropertyMeta::getDescription(*this, key, key);
}

std::string Connector::getConnectorType() const
{
    return getProperty(PortType).convert<std::string>();
}

unsigned int Connector::getLastErrorCode() const
{
    return getProperty(LastErrorCode).convert<unsigned int>();
}

std::string Connector::getLastErrorMessage() const
{
    return getProperty(LastErrorMessage).convert<std::string>();
}

void Connector::setLastErrorCode(unsigned int code)
{
    setProperty(LastErrorCode, Poco::UInt32(code));
}

void Connector::setLastErrorMessage(const std::string& message)
{
    setProperty(LastErrorMessage, message);
}

void Connector::recordError(const Poco::Exception& e)
{
    const int code = e.code();
    // Code 0 becomes 1, so that a recorded error never reads as 0; 5 stays 5, and -1 turns into
    // 4294967295. Code and message are stored before event 0, so that its slots can read them.
    setLastErrorCode(code == 0 ? 1u : static_cast<unsigned int>(code));
    setLastErrorMessage(e.displayText());
    routeEvent(EventError);
}

void Connector::raiseError(const Poco::Exception& e)
{
    recordError(e);
    e.rethrow();
    throw Poco::Exception(e); // rethrow() always throws; this keeps [[noreturn]] honest
}

void raiseError(Connector& connector, const Poco::Exception& e)
{
    connector.raiseError(e);
}

// Semaphore

void Connector::waitSem()
{
    // The count starts at 1: the first caller takes it to 0 and passes, the next one blocks until
    // setSem(). A setSem() without a matching wait raises the count to 2 and lets two callers in
    // at once.
    _semaphore.wait();
}

void Connector::waitSem(long milliseconds)
{
    _semaphore.wait(milliseconds);
}

bool Connector::tryWaitSem(long milliseconds)
{
    return _semaphore.tryWait(milliseconds);
}

void Connector::setSem()
{
    _semaphore.set();
}

// Hooks

void Connector::resetPropertiesImpl()
{
    // Removes every property, including those of subclasses, and only the base ones are put back;
    // a subclass that needs its own must override this and add them again.
    clear();
    initConnectorProperties();
}

void Connector::enumerateImpl(std::vector<utility::PropertyCollection>&)
{
}

void Connector::openImpl()
{
}

void Connector::closeImpl()
{
}

bool Connector::isOpenImpl() const
{
    // Base answer: the flag that open() and close() maintain. It takes no lock, as callers already
    // hold the connector mutex.
    return _open.load();
}

void Connector::reinitializeAfterResetImpl()
{
}

void Connector::setPreferredSettingsImpl()
{
}

} // namespace tarvo::connector
