#include "VanticAccess.h"

#include "VanticAccessLogger.h"
#include "VanticRetirement.h"
#include "access/usb/DefaultUsbVendors.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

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
    VanticBoundary::silent([this] { closeUnsafe(); });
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
    return underPortMutex([this] { closeUnsafe(); });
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

void VanticAccess::closeUnsafe()
{
    const auto port = getAccessPort();
    if (!port)
        return;
    port->close();
    disconnectSignals();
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
