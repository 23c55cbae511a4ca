#include "VanticAccess.h"

#include "VanticAccessLogger.h"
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
    return std::atomic_load(&_port);
}

int VanticAccess::close()
{
    Handover handover;
    return underPortMutex([&] { closeUnsafe(handover); });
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
    handover.cover(port);
    port->close();
    handover.takeConnections(*this);
}

VanticAccess::Handover::~Handover()
{
    _delivery.deliver();
    _portPacketConnection.disconnect();
    _stackPacketConnection.disconnect();
    _eventConnection.disconnect();
    for (auto& port : _ports)
        letGo(std::move(port));
}

void VanticAccess::Handover::cover(const std::shared_ptr<KnxPort>& port)
{
    if (!port || std::find(_ports.begin(), _ports.end(), port) != _ports.end())
        return;
    _ports.push_back(port);
    _delivery.cover(*port);
}

void VanticAccess::Handover::takeConnections(VanticAccess& facade)
{
    _portPacketConnection.swap(facade._portPacketConnection);
    _stackPacketConnection.swap(facade._stackPacketConnection);
    _eventConnection.swap(facade._eventConnection);
}

void VanticAccess::checkPointers(OutputPointers pointers)
{
    for (const auto& [pointer, name] : pointers)
        VanticBoundary::checkPointer(pointer, name);
}

void throwIfOpen(const std::shared_ptr<KnxPort>& port)
{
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
