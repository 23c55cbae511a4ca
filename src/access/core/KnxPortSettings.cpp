/*
 * Stores the port's settings as connector properties, so that a getter on an unset property falls
 * back to a default. Two settings do more than store: automatic re-initialisation also connects or
 * disconnects the event handler, and a keyring id is first passed to updateSecrets. notifyBusState
 * keeps the last bus state and turns changes into events.
 */
#include "access/core/KnxPort.h"

// The plain settings that need no interface, the bus state and the keyring of the port.

namespace tarvo::access {

void KnxPort::removeSecrets()
{
    setProperty(KeyringId, std::string());
}

void KnxPort::setLDataConfirmTimeout(unsigned int milliseconds)
{
    setProperty(LDataConfirmTimeout, Poco::UInt32(milliseconds));
}

unsigned int KnxPort::getLDataConfirmTimeout() const
{
    // Unset reads as 0, which makes waitConfirm return without waiting.
    return getProperty(LDataConfirmTimeout, 0).convert<unsigned int>();
}

void KnxPort::setLazyConfirm(bool on)
{
    setProperty(LazyConfirm, on);
}

bool KnxPort::isLazyConfirm() const
{
    return getProperty(LazyConfirm, false).convert<bool>();
}

void KnxPort::setFilterRfDomainAddress(bool on)
{
    setProperty(FilterRfDomainAddress, on);
}

bool KnxPort::isFilterRfDomainAddressEnabled() const
{
    return valueOr(FilterRfDomainAddress, false);
}

void KnxPort::setRouteTransportPacket(bool on)
{
    setProperty(RouteTransportPacket, on);
}

bool KnxPort::isRouteTransportPacketEnabled() const
{
    return valueOr(RouteTransportPacket, false);
}

void KnxPort::setAutoReinitializeAfterReset(bool on)
{
    if (on)
        connectEventSignal();
    else
        disconnectEventSignal();
    // onEvent checks this property too, so a reset reported between connecting and this line is
    // ignored.
    setProperty(AutoReinitializeAfterReset, on);
}

bool KnxPort::isAutoReinitializeAfterReset() const
{
    return getProperty(AutoReinitializeAfterReset, false).convert<bool>();
}

void KnxPort::connectEventSignal()
{
    _eventConnection = getEventSignal().connect([this](unsigned long event) { onEvent(event); });
}

void KnxPort::disconnectEventSignal()
{
    _eventConnection.disconnect();
}

unsigned int KnxPort::getKnxBusState() const
{
    return getProperty(KnxBusState, 0).convert<unsigned int>();
}

void KnxPort::notifyBusState(KnxBusStates::State state)
{
    // Held over compare and store, so two threads reporting the same change route one event. It is
    // still held in routeEvent, and Poco::FastMutex is not recursive: a handler run there must not
    // call notifyBusState.
    Poco::FastMutex::ScopedLock lock(_busStateMutex);
    if (getKnxBusState() == state)
        return;
    setProperty(KnxBusState, Poco::UInt32(state));
    // States other than these two are stored without an event.
    if (state == KnxBusStates::Connected)
        routeEvent(EventBusConnected);
    else if (state == KnxBusStates::Disconnected)
        routeEvent(EventBusDisconnected);
}

void KnxPort::setKeyringId(const std::string& id)
{
    // Comes first, so that an exception from it leaves the previous id stored.
    updateSecrets(id);
    setProperty(KeyringId, id);
}

std::string KnxPort::getKeyringId() const
{
    return getProperty(KeyringId, std::string()).convert<std::string>();
}

void KnxPort::updateSecrets()
{
    try
    {
        updateSecrets(getKeyringId());
    }
    catch (...)
    {
        // Best effort: a port without usable secrets still works in the clear.
    }
}

void KnxPort::updateSecrets(const std::string&) {}

} // namespace tarvo::access
