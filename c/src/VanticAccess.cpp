#include "VanticAccess.h"

#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/UsbPort.h"
#include "connector/Packet.h"
#include "stack/core/AbstractStack.h"
#include "tarvo_error.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

using tarvo::access::KnxPort;

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.access");
    return instance;
}

const char* const DataSecurityNotProvided = "Error: KNXnet/IP and KNX data security are not enabled in this build";

/// The serial port kinds this build leaves out, by the text of their failure.
const char* const Ft12SerialNotProvided = "Error: FT1.2 Serial is not enabled in this build";
const char* const MinoSerialNotProvided = "Error: MinoSerial is not enabled in this build";
const char* const TpTransceiversNotProvided = "Error: TP-Transceivers are not enabled in this build";

[[noreturn]] void throwDataSecurityNotProvided()
{
    throw Poco::Exception(DataSecurityNotProvided, TARVO_ERROR_NOT_PROVIDED);
}

[[noreturn]] void throwPortKindNotProvided(const char* text)
{
    throw tarvo::access::UnsupportedPortTypeException(text);
}

} // namespace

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
        poco_error(logger(), e.displayText());
    }
}

std::shared_ptr<KnxPort> VanticAccess::getAccessPort() const
{
    return std::atomic_load(&_port);
}

int VanticAccess::openUSB(unsigned int index)
{
    return openPort([] { return std::make_shared<tarvo::access::UsbPort>(); },
                    [this](KnxPort& port) { connectSignals(port); },
                    [index](tarvo::access::UsbPort& port) { port.open(static_cast<int>(index)); });
}

int VanticAccess::openMock(std::shared_ptr<KnxPort> port)
{
    return openPort([&port] { return port ? port : std::make_shared<tarvo::access::MockPort>(); },
                    [this](KnxPort& newPort) { connectSignals(newPort); },
                    [](KnxPort& newPort) { newPort.open(); });
}

int VanticAccess::close()
{
    return VanticBoundary::status([this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        closeUnsafe();
    });
}

bool VanticAccess::isOpen()
{
    return VanticBoundary::value(false, [this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        const auto port = getAccessPort();
        return port && port->isOpen();
    });
}

void VanticAccess::setKeyring(int)
{
    throwDataSecurityNotProvided();
}

void VanticAccess::setDataSec(data_sec_t)
{
    throwDataSecurityNotProvided();
}

void VanticAccess::getDataSec(data_sec_t*)
{
    throwDataSecurityNotProvided();
}

int VanticAccess::setOwnSeqNumber(const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

int VanticAccess::setDeviceSeqNumber(unsigned short, const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

void VanticAccess::openSerialFT12(const char*)
{
    throwPortKindNotProvided(Ft12SerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*, unsigned int)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

void VanticAccess::openElmosE981(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openOnSemiNcn5120(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openSiemensTpUart2(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::closeUnsafe()
{
    const auto port = getAccessPort();
    if (!port)
        return;
    port->close();
    disconnectSignals();
}

void VanticAccess::connectSignals(KnxPort& port)
{
    _portPacketConnection = port.getPacketSignalRx().connect([this](auto packet) { onSecPacket(std::move(packet)); });
    _stackPacketConnection =
        port.getStack()->getPacketSignalRx().connect([this](auto packet) { onPacket(std::move(packet)); });
    _eventConnection = port.getEventSignal().connect([this](unsigned long event) { onEvent(event); });
}

void VanticAccess::disconnectSignals()
{
    _portPacketConnection.disconnect();
    _stackPacketConnection.disconnect();
    _eventConnection.disconnect();
}

void VanticAccess::onPacket(std::shared_ptr<tarvo::connector::Packet>) {}

void VanticAccess::onSecPacket(std::shared_ptr<tarvo::connector::Packet>) {}

void VanticAccess::onEvent(unsigned long) {}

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
