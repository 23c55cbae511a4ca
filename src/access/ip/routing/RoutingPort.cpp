/*
 * Ties the port's life cycle to its channels. An open resolves the interface, opens a main channel
 * and, if the configured group is not the system-setup group, a second channel, and connects their
 * packet and event signals to the port. Close, a failed open and the destructor all tear down
 * through deleteChannels. Open and close hold the transmit mutex, so channels are not exchanged
 * under a running send. The interface hooks answer from constants and properties, as no separate
 * device stands behind the port.
 */
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "knx/KnxLayer.h"
#include "knx/KnxNetIp.h"
#include "knx/Maker.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>

// Construction, the interface hooks (the port is its own interface) and the open and close
// sequences with their channels. The settings are in RoutingPortSettings.cpp, the transmission
// in RoutingPortTransmit.cpp, the reception in RoutingPortReceive.cpp.

namespace tarvo::access {

namespace {

// Inside the port's own scope `Protocol` names its property key.
using Emi = Protocol;

constexpr unsigned int kSupportedLayers = knx::KnxLayer::LinkLayer | knx::KnxLayer::Raw;

/// The first up interface with an IPv4 address that is no loopback address and that supports
/// multicast; empty when there is none.
std::string firstMulticastInterface()
{
    // The arguments restrict the list to interfaces that have an IP address and are up; the first
    // match in the system's order wins.
    for (const Poco::Net::NetworkInterface& candidate : Poco::Net::NetworkInterface::list(true, true))
    {
        if (!candidate.address().isLoopback() && candidate.supportsIPv4() && candidate.supportsMulticast())
            return candidate.address().toString();
    }
    return std::string();
}

} // namespace

Poco::Logger& RoutingPort::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

RoutingPort::RoutingPort()
{
    setRoutingPortPropertyMeta();
}

RoutingPort::~RoutingPort()
{
    // Reinitialization is ended first so that it cannot open the port again; the channels go next,
    // because their signal handlers capture this port, and the port's own workers last.
    stopReinitializationAndClose();
    deleteChannels();
    stopWorkers();
}

bool RoutingPort::isEnumerable() const
{
    return true;
}

bool RoutingPort::isSideEffectFreeEnumerable() const
{
    return true;
}

void RoutingPort::enumerateImpl(std::vector<utility::PropertyCollection>& out)
{
    RoutingPortEnumerator::enumerate(out);
}

// Interface hooks: the port is its own interface.

void RoutingPort::setIndividualAddressImpl(unsigned int address)
{
    setProperty(IndividualAddress, Poco::UInt32(address));
}

// Accepted and ignored: the serial number read back remains the fixed default.
void RoutingPort::setSerialNumberImpl(const Poco::Dynamic::Var&) {}

void RoutingPort::getSerialNumberImpl(std::vector<std::uint8_t>& serialNumber)
{
    serialNumber = DefaultSerialNumber;
}

void RoutingPort::setManufacturerIdImpl(unsigned int)
{
    throw WriteLocalDeviceMgmtException("Manufacturer id is read only");
}

unsigned int RoutingPort::getManufacturerIdImpl()
{
    return knx::Maker::ManufacturerCode;
}

unsigned int RoutingPort::getMaxApduLengthImpl()
{
    return MaxApduLengthValue;
}

unsigned int RoutingPort::readSupportedProtocolsImpl()
{
    return Emi::cEMI;
}

void RoutingPort::writeProtocolImpl(unsigned int) {}

unsigned int RoutingPort::readProtocolImpl()
{
    return Emi::cEMI;
}

unsigned int RoutingPort::readSupportedLayersImpl()
{
    return kSupportedLayers;
}

unsigned int RoutingPort::writeLayerImpl(unsigned int layer)
{
    // Accepts the requested layer as it is, with nothing to switch in a device.
    return layer;
}

unsigned int RoutingPort::readLayerImpl()
{
    return knx::KnxLayer::LinkLayer;
}

// Open and close

void RoutingPort::open(const std::string& multicastAddress, const std::string& networkInterface)
{
    setProperty(MulticastAddress, multicastAddress);
    setProperty(NetworkInterfaceAddress, networkInterface);
    open();
}

bool RoutingPort::isOpenImpl() const
{
    // Reads the atomic flag without the transmit mutex, so a caller need not wait for a send that
    // is still awaiting its echo.
    return _open.load();
}

std::string RoutingPort::chooseInterface(const std::string& configured)
{
    // A text that is no IP address throws here, which fails the open.
    if (!Poco::Net::IPAddress(configured).isWildcard())
        return configured;
    const std::string chosen = firstMulticastInterface();
    // With no suitable interface the wildcard is passed on, and the channel's open then fails on
    // it.
    if (chosen.empty())
        return configured;
    // The choice is written back to the setting, so the description and later opens use this
    // address instead of searching again.
    setNetworkInterface(chosen);
    return chosen;
}

std::unique_ptr<KnxNetIpRoutingChannel> RoutingPort::openChannel(const std::string& group,
                                                                 const std::string& networkInterface,
                                                                 unsigned int ttl, bool systemSetup,
                                                                 boost::signals2::scoped_connection& rx,
                                                                 boost::signals2::scoped_connection& events)
{
    auto channel = std::make_unique<KnxNetIpRoutingChannel>();
    // Set before the open, which starts the worker that reads the flag.
    channel->setSystemSetupChannel(systemSetup);
    channel->open(group, networkInterface, ttl);
    // Connected only after a successful open: if it throws, the local channel is destroyed and the
    // caller's connections stay untouched. The caller keeps both as scoped connections because the
    // handlers capture this.
    rx = channel->getPacketSignalRx().connect([this](std::shared_ptr<connector::Packet> packet) { onRcvdPacket(packet); });
    events = channel->getEventSignal().connect([this](unsigned long event) { routeEvent(event); });
    return channel;
}

void RoutingPort::openImpl()
{
    // Secure routing would run in the clear: refused before any socket exists.
    if (getProperty(IsSecure, false).convert<bool>())
        throw AccessPortException("Security is not supported");
    // Held for the whole sequence, so a send sees either the old channels or the complete new set.
    std::lock_guard<std::mutex> lock(_transmitMutex);
    deleteChannels();
    try
    {
        const std::string group = getMulticastAddress();
        const unsigned int ttl = getTimeToLive();
        const std::string networkInterface = chooseInterface(getNetworkInterface());
        // The main channel is unfiltered. If the configured group is itself the system-setup
        // group, it alone delivers indications and system broadcasts, and a second channel would
        // only receive the same datagrams twice.
        _mainChannel = openChannel(group, networkInterface, ttl, false, _mainRx, _mainEvents);
        if (group != knx::KnxNetIp::SystemSetupMulticastAddress)
            _systemSetupChannel = openChannel(knx::KnxNetIp::SystemSetupMulticastAddress, networkInterface, ttl,
                                              true, _systemSetupRx, _systemSetupEvents);
        KnxPort::openImpl();
    }
    catch (...)
    {
        deleteChannels();
        throw;
    }
    // Set only once both channels and the base open have succeeded.
    _open = true;
}

void RoutingPort::closeImpl()
{
    // Waits for a running transmission, which may take up to the channel's echo timeout.
    std::lock_guard<std::mutex> lock(_transmitMutex);
    deleteChannels();
    _open = false;
}

void RoutingPort::deleteChannels()
{
    // The handlers are cut off before the channels are destroyed, so datagrams arriving during the
    // teardown start no new call into the port. Works equally on channels that were never opened,
    // as both disconnect and reset accept the empty state.
    _mainRx.disconnect();
    _mainEvents.disconnect();
    _systemSetupRx.disconnect();
    _systemSetupEvents.disconnect();
    _mainChannel.reset();
    _systemSetupChannel.reset();
}

} // namespace tarvo::access
