/*
 * Runs a tunneling port over two connections to the same server, _tunnel for the telegrams and
 * _management for device management. The constructor ties the signals of both to the port's
 * handlers, and openImpl reads the server's description, opens the tunnel and only hands the
 * settings to the management connection. Open state and layer are asked from _tunnel, so losing
 * the tunnel makes the port read as closed without close() having run. Every way out, a failed
 * open included, goes through closeConnections.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "utility/PropertyMeta.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <utility>

// Construction, the open and close sequences with both connections, the answers to the
// protocol and layer questions and the enumeration hooks. The settings and the server's
// description are in TunnelingPortSettings.cpp, the telegram path with the handlers of both
// connections in TunnelingPortTelegrams.cpp, the interface management and the description text
// in TunnelingPortInterfaceManagement.cpp.

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

/// Runs f; any exception is dropped.
template <typename F>
void ignoringErrors(F f) noexcept
{
    // For clean-up steps, where an exception would skip the steps that follow or, leaving a
    // destructor, end the program.
    try
    {
        f();
    }
    catch (...)
    {
    }
}

} // namespace

Poco::Logger& TunnelingPort::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.TunnelingPort");
    return instance;
}

TunnelingPort::TunnelingPort()
{
    setTunnelingPortPropertyMeta(*this);
    // The handlers capture this, so the connection objects are kept for the destructor to
    // disconnect. The last argument tells onPacket which of the two connections delivered the
    // packet.
    _tunnelPacketConnection =
        _tunnel.getPacketSignal().connect([this](std::shared_ptr<connector::Packet> packet, int direction) {
            onPacket(std::move(packet), direction, _tunnel);
        });
    _managementPacketConnection =
        _management.getPacketSignal().connect([this](std::shared_ptr<connector::Packet> packet, int direction) {
            onPacket(std::move(packet), direction, _management);
        });
    _tunnelEventConnection = _tunnel.getEventSignal().connect([this](unsigned long event) { onTunnEvent(event); });
    _managementEventConnection =
        _management.getEventSignal().connect([this](unsigned long event) { onMgmtEvent(event); });
}

TunnelingPort::~TunnelingPort()
{
    // The order matters: the reinitialization stops first so that it cannot open the port again,
    // and the handlers are disconnected before the connections close, so that signals raised by
    // closing no longer reach a port being destroyed.
    stopReinitializationAndClose();
    _managementEventConnection.disconnect();
    _tunnelEventConnection.disconnect();
    _managementPacketConnection.disconnect();
    _tunnelPacketConnection.disconnect();
    closeConnections();
    wipeSecrets();
    stopWorkers();
}

void TunnelingPort::setTimeouts(const KnxNetIpConnector::Timeouts& timeouts)
{
    _tunnel.setTimeouts(timeouts);
    _management.setTimeouts(timeouts);
}

// Open and close

void TunnelingPort::open(const std::string& ipAddress, const std::string& networkInterface, unsigned int layer)
{
    // The arguments are stored as properties because openImpl takes the address and the interface
    // from there; they stay in place for a later open() without arguments.
    setProperty(IpAddress, ipAddress);
    setProperty(NetworkInterfaceAddress, networkInterface);
    setProperty(Layer, Poco::UInt32(layer));
    open();
}

void TunnelingPort::close()
{
    KnxPort::close();
    // A lost tunnel makes the port read as closed, so the base skipped the close sequence:
    // both connections still hold their sockets and workers.
    closeConnections();
}

void TunnelingPort::closeConnections() noexcept
{
    // Each close has its own guard, so a failure in the tunnel still lets the management
    // connection close.
    ignoringErrors([this] { _tunnel.close(); });
    ignoringErrors([this] { _management.close(); });
}

void TunnelingPort::openImpl()
{
    poco_information(logger(), fmt::format("open({}) ...", getIpAddress()));
    try
    {
        // A tunnel lost earlier may still hold its socket and worker, so every open starts by
        // closing both.
        closeConnections();
        // The address wished for, 0 if none was set. It fills TunnelIndividualAddress only until
        // the tunnel is open; then the address the tunnel reports replaces it.
        const auto requested = getProperty(RequestedTunnelIndividualAddress, 0).convert<unsigned int>();
        setProperty(TunnelIndividualAddress, Poco::UInt16(requested));
        // Addresses from an earlier session must not be taken for those of the new one.
        removeProperty(IndividualAddress);
        removeProperty(AdditionalIndividualAddresses);
        setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));

        // Comes before the settings are copied and the secure flags and CoreVersion are read, so
        // that those reads see what the description brought in.
        readPropertiesViaDeviceDescription();
        if (!getKeyringId().empty())
            KnxPort::updateSecrets();

        const std::string networkInterface = getNetworkInterface();
        const std::string ipAddress = getIpAddress();
        const unsigned short port = getServerPort();
        const bool natMode = isNatModeUsed();
        const knx::HostProtocol transport{static_cast<std::uint8_t>(getTransportProtocol())};

        // Either flag ends the open before the tunnel is tried; a missing flag counts as not
        // secure.
        if (getProperty(IsTunnelingServiceSecure, false).convert<bool>() ||
            getProperty(IsManagementServiceSecure, false).convert<bool>())
            throw AccessPortException("Security is not supported");

        const auto coreVersion = getProperty(CoreVersion).convert<Poco::UInt8>();
        // Core version and requested address have to be set before open(), which establishes the
        // tunnel with them.
        _tunnel.setCoreVersion(coreVersion);
        _tunnel.setRequestedTunnelIndividualAddress(static_cast<std::uint16_t>(requested));
        _tunnel.open(networkInterface, ipAddress, port, transport, natMode);
        _management.setCoreVersion(coreVersion);
        _management.setSettings(networkInterface, ipAddress, port, transport, natMode);
        setProperty(TunnelIndividualAddress, Poco::UInt16(_tunnel.getTunnelIndividualAddress()));

        KnxPort::openImpl();
        getIndividualAddress();
        if (isFeatureServiceSupported())
            _tunnel.setFeature(FeatureInfoEnable, {0x01});
        // The requested address matters only while opening, so it is hidden as long as the port is
        // open; closeImpl decides whether to show it again.
        PropertyMeta::setVisible(*this, RequestedTunnelIndividualAddress, false);
        routeEvent(EventPropertyModified);
    }
    catch (...)
    {
        // Leaves no half-open port behind: both connections are closed before the caller sees the
        // error.
        closeConnections();
        throw;
    }
    poco_information(logger(), "... done openImpl()");
}

// If asking for the feature service fails, versionTwo stays false and the requested address
// remains hidden; the close goes ahead either way.
void TunnelingPort::closeImpl()
{
    bool versionTwo = false;
    ignoringErrors([this, &versionTwo] { versionTwo = isFeatureServiceSupported(); });
    PropertyMeta::setVisible(*this, RequestedTunnelIndividualAddress, versionTwo);
    routeEvent(EventPropertyModified);
    closeConnections();
}

bool TunnelingPort::isOpenImpl() const
{
    return _tunnel.isLogicalConnected();
}

// Only switching off acts here, by closing the management connection; the tunnel keeps running.
void TunnelingPort::enableLocalTransportLayerImpl(bool on)
{
    if (!on)
        ignoringErrors([this] { _management.close(); });
}

// Protocol and layer

unsigned int TunnelingPort::readSupportedProtocolsImpl()
{
    return Protocol::cEMI;
}

// cEMI is the only protocol the port reports, so there is nothing to switch.
void TunnelingPort::writeProtocolImpl(unsigned int) {}

unsigned int TunnelingPort::readProtocolImpl()
{
    return Protocol::cEMI;
}

unsigned int TunnelingPort::readSupportedLayersImpl()
{
    return supportedTunnelingLayers(*this);
}

// Returns what the tunnel reports afterwards instead of the argument, so the caller learns the
// layer really in use.
unsigned int TunnelingPort::writeLayerImpl(unsigned int layer)
{
    _tunnel.setLayer(layer);
    return _tunnel.getLayer();
}

unsigned int TunnelingPort::readLayerImpl()
{
    return _tunnel.getLayer();
}

// Enumeration

bool TunnelingPort::isEnumerable() const
{
    return true;
}

bool TunnelingPort::isSideEffectFreeEnumerable() const
{
    return true;
}

void TunnelingPort::enumerateImpl(std::vector<utility::PropertyCollection>& out)
{
    TunnelingPortEnumerator::enumerate(out);
}

} // namespace tarvo::access
