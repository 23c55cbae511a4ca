/*
 * Carries the access-port facade through construction, close, release and destruction, and
 * provides the checks its other operations share. A close runs under the port mutex, but its
 * aftermath is collected in a Handover created before the lock. When the Handover ends, it has the
 * events delivered, then drops the signal connections, runs any final function and lets the ports
 * go. The port pointer survives a close, so a closed port can still be queried.
 */
#include "VanticAccess.h"

#include "VanticAccessLogger.h"
#include "VanticCallbackScope.h"
#include "VanticRetirement.h"
#include "access/usb/DefaultUsbVendors.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <memory>
#include <utility>

using tarvo::access::KnxPort;

VanticAccess::VanticAccess(int handle)
    : _handle(handle)
{
    loadUsbVendors();
}

// The inner block ends the handover, and with it the event delivery, before the remaining signals
// are disconnected. The handover gets no facade, because a shared reference can no longer be
// obtained during destruction.
VanticAccess::~VanticAccess()
{
    {
        Handover handover;
        VanticBoundary::silent([&] { closeUnsafe(handover); });
    }
    disconnectSignals();
}

void VanticAccess::loadUsbVendors()
{
    try
    {
        tarvo::access::loadDefaultUsbVendors();
    }
    catch (const Poco::Exception& e)
    {
        poco_error(vanticAccessLogger(), e.displayText());
    }
}

std::shared_ptr<KnxPort> VanticAccess::getAccessPort() const
{
    // Pairs with the atomic exchange in openPort, so a reader without the mutex gets either the
    // old port or the new one.
    return std::atomic_load(&_port);
}

int VanticAccess::close()
{
    // Declared outside the locked call so that it is destroyed after the mutex is released, once
    // the status has been computed.
    Handover handover(weak_from_this().lock());
    return underPortMutex([&] { closeUnsafe(handover); });
}

void VanticAccess::release()
{
    Handover handover(weak_from_this().lock());
    // The callbacks end after events 3 and 4, which they are to get first.
    handover.then([this] { endCallbacks(); });
    underPortMutex([&] { closeUnsafe(handover); });
}

bool VanticAccess::isOpen()
{
    return VanticBoundary::value(false, [this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        const auto port = getAccessPort();
        return port && port->isOpen();
    });
}

void VanticAccess::letGo(std::shared_ptr<KnxPort> port)
{
    VanticRetirement::instance().dispose(std::move(port));
}

void VanticAccess::closeUnsafe(Handover& handover)
{
    const auto port = getAccessPort();
    if (!port)
        return;
    // Covering comes before the close, so that the events the close raises are already deferred;
    // the connections move only afterwards.
    handover.coverClosed(port);
    port->close();
    handover.takeConnections(*this);
}

VanticAccess::Handover::Handover(const std::shared_ptr<VanticAccess>& facade)
    : _rest(std::make_unique<Rest>())
{
    // The handlers dispatch to the facade only while it exists: it stays for the events that
    // come after the call.
    _rest->facade = facade;
}

VanticAccess::Handover::~Handover()
{
    // The function holds the only share of the rest, so that it goes where the function runs.
    _delivery.deliver([rest = std::shared_ptr<Rest>(std::move(_rest))](bool late) mutable {
        if (!late)
        {
            rest.reset();
            return;
        }
        // On the worker of the port whose events came last: what goes here must not be
        // destroyed here (VanticRetirement), and nothing waits for the other worker.
        const VanticCallbackScope scope;
        // Reset explicitly while the scope is alive; left to the closure, the rest would be
        // destroyed after the scope had ended.
        rest.reset();
    });
}

// The facade reference is a member and outlives this body, so the facade it holds is still there
// when the final function runs.
VanticAccess::Handover::Rest::~Rest()
{
    portPacketConnection.disconnect();
    stackPacketConnection.disconnect();
    eventConnection.disconnect();
    if (last)
        VanticBoundary::silent([this] { last(); });
    for (auto& port : ports)
        letGo(std::move(port));
}

void VanticAccess::Handover::cover(const std::shared_ptr<KnxPort>& port, unsigned how)
{
    if (!port)
        return;
    // Replacing port A by B covers A, B and A again: three calls, two entries, while the delivery
    // still receives all three.
    if (std::find(_rest->ports.begin(), _rest->ports.end(), port) == _rest->ports.end())
        _rest->ports.push_back(port);
    _delivery.cover(*port, how);
}

void VanticAccess::Handover::coverClosed(const std::shared_ptr<KnxPort>& port)
{
    cover(port, tarvo::connector::DeferredDelivery::Defer | tarvo::connector::DeferredDelivery::Settle);
}

void VanticAccess::Handover::coverOpened(const std::shared_ptr<KnxPort>& port)
{
    cover(port, tarvo::connector::DeferredDelivery::Defer | tarvo::connector::DeferredDelivery::Hold);
}

void VanticAccess::Handover::takeConnections(VanticAccess& facade)
{
    // The swap leaves the facade with empty connections, so connecting a new port does not cut off
    // the old one's pending events.
    _rest->portPacketConnection.swap(facade._portPacketConnection);
    _rest->stackPacketConnection.swap(facade._stackPacketConnection);
    _rest->eventConnection.swap(facade._eventConnection);
}

void VanticAccess::Handover::then(std::function<void()> last)
{
    _rest->last = std::move(last);
}

void VanticAccess::checkPointers(OutputPointers pointers)
{
    for (const auto& [pointer, name] : pointers)
        VanticBoundary::checkPointer(pointer, name);
}

void throwIfOpen(const std::shared_ptr<KnxPort>& port)
{
    // A missing port counts as closed, so settings can be stored before the first open.
    if (port && port->isOpen())
        throw tarvo::access::AccessPortException("Access Port is not closed");
}

void getOpenPort(const std::shared_ptr<KnxPort>& port)
{
    if (!port || !port->isOpen())
        throw tarvo::access::PortOpenException("Access Port is not open");
}

void checkTelegramPointer(const unsigned char* telegram, unsigned int length)
{
    if (telegram == nullptr)
        throw tarvo::access::AccessPortException("Null Telegram Pointer");
    if (length == 0)
        throw tarvo::access::AccessPortException("Invalid Telegram Exception");
}
