#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "access/core/TransportPacket.h"
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "connector/TagPacket.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "knx/AddressFormatter.h"
#include "knx/KnxLayer.h"
#include "knx/cemi/EmiCodes.h"
#include "utility/PropertyMeta.h"
#include "utility/ScopedWipe.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <optional>
#include <utility>

namespace tarvo::access {

namespace {

using utility::PropertyMeta;
using LayerCode = knx::KnxLayer;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.TunnelingPort");
    return instance;
}

constexpr std::uint16_t kFeatureInfoService = 0x0425;
constexpr std::uint16_t kTunnelAddressInUseCode = 0x1100;

/// The interface features this port uses (tunnelling version 2).
constexpr knx::InterfaceFeatures kFeatureBusState{3};
constexpr knx::InterfaceFeatures kFeatureManufacturerCode{4};
constexpr knx::InterfaceFeatures kFeatureIndividualAddress{6};
constexpr knx::InterfaceFeatures kFeatureMaxApduLength{7};
constexpr knx::InterfaceFeatures kFeatureInfoEnable{8};

std::vector<std::uint8_t> bigEndian(unsigned int value)
{
    return {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

/// The metadata of one key as a property editor sees it; unset members are not written.
struct KeyMeta
{
    const std::string& key;
    const char* description;
    std::optional<bool> readOnly;
    std::optional<std::uint32_t> writeableMode;
    std::optional<bool> visible;
};

const std::vector<KeyMeta>& keyMetas()
{
    using P = TunnelingPort;
    static const std::vector<KeyMeta> metas{
        {P::IpAddress, "IP Address", false, 1, {}},
        {P::ServerPort, "Server Port", false, 1, {}},
        {P::NetworkInterfaceAddress, "Network Interface Address", false, 1, {}},
        {P::RequestedTunnelIndividualAddress, "Req. Tunnel Individual Addr.", false, 1, {}},
        {P::TunnelIndividualAddress, "Tunnel Individual Address", false, 2, {}},
        {P::AdditionalIndividualAddresses, "Additional Individual Addresses", true, {}, false},
        {P::MacAddress, "MAC Address", true, {}, {}},
        {P::DeviceName, "Device Name", false, 2, {}},
        {P::UseNat, "Use NAT", false, 1, {}},
        {P::CoreVersion, "KNXnet/IP Core Version", true, {}, false},
        {P::TunnelingVersion, "KNXnet/IP Tunneling Version", true, {}, false},
        {P::SupportedTransportProtocols, "Supported KNXnet/IP Transport Protocols", true, {}, false},
        {P::TransportProtocol, "KNXnet/IP Transport Protocol", false, 1, {}},
        {P::IsSecuritySupported, "KNXnet/IP Security Supported", true, {}, {}},
        {P::IsTunnelingServiceSecure, "Secure KNXnet/IP Tunneling", true, {}, {}},
        {P::IsManagementServiceSecure, "Secure KNXnet/IP Management", true, {}, {}},
        {P::AuthenticationCode, "Authentication Code", false, 1, {}},
        {P::Password, "Password", false, 1, {}},
        {P::UserId, "User Id", false, 1, {}},
        {KnxPort::Layer, nullptr, {}, 3, {}},
        {KnxPort::Protocol, nullptr, {}, {}, false},
        {KnxPort::SupportedProtocols, nullptr, {}, {}, false},
        {P::IsRoutingServiceSupported, nullptr, {}, {}, false},
        {P::TunnelingSlots, nullptr, {}, {}, false},
    };
    return metas;
}

/// Runs f; a Poco::Exception is dropped.
template <typename F>
void ignoringErrors(F f) noexcept
{
    try
    {
        f();
    }
    catch (...)
    {
    }
}

} // namespace

const std::string TunnelingPort::ConnectorTypeLabel = "knx.ip.tunneling";
const std::string TunnelingPort::IpAddress = "knx.ip.tunneling.ip_address";
const std::string TunnelingPort::ServerPort = "knx.ip.tunneling.server_port";
const std::string TunnelingPort::NetworkInterfaceAddress = "knx.ip.network_interface";
const std::string TunnelingPort::RequestedTunnelIndividualAddress = "knx.ip.tunnel_requested_individual_address";
const std::string TunnelingPort::TunnelIndividualAddress = "knx.ip.tunnel_individual_address";
const std::string TunnelingPort::AdditionalIndividualAddresses = "knx.ip.additional_individual_addresses";
const std::string TunnelingPort::MacAddress = "knx.ip.tunneling.mac_address";
const std::string TunnelingPort::DeviceName = "knx.ip.tunneling.device_name";
const std::string TunnelingPort::UseNat = "knx.ip.tunneling.use_nat_mode";
const std::string TunnelingPort::IsRoutingServiceSupported = "knx.ip.tunneling.is_routing_service_supported";
const std::string TunnelingPort::CoreVersion = "knx.ip.tunneling.core_version";
const std::string TunnelingPort::TunnelingVersion = "knx.ip.tunneling.tunneling_version";
const std::string TunnelingPort::SupportedTransportProtocols = "knx.ip.tunneling.supported_transport_protocols";
const std::string TunnelingPort::TransportProtocol = "knx.ip.tunneling.transport_protocol";
const std::string TunnelingPort::IsSecuritySupported = "knx.ip.tunneling.security.01_is_security_supported";
const std::string TunnelingPort::IsTunnelingServiceSecure = "knx.ip.tunneling.security.02_is_tunneling_secure";
const std::string TunnelingPort::IsManagementServiceSecure = "knx.ip.tunneling.security.02_is_management_secure";
const std::string TunnelingPort::AuthenticationCode = "knx.ip.tunneling.security.authenticationCode";
const std::string TunnelingPort::Password = "knx.ip.tunneling.security.password";
const std::string TunnelingPort::UserId = "knx.ip.tunneling.security.user_id";
const std::string TunnelingPort::TunnelingSlots = "ip.transport.tunneling_slots";
const std::string TunnelingPort::DefaultNetworkInterface = "0.0.0.0";

TunnelingPort::TunnelingPort()
{
    setTunnelingPortPropertyMeta(*this);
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
    stopReinitializationAndClose();
    _managementEventConnection.disconnect();
    _tunnelEventConnection.disconnect();
    _managementPacketConnection.disconnect();
    _tunnelPacketConnection.disconnect();
    closeConnections();
    wipeSecrets();
    stopWorkers();
}

void TunnelingPort::setTunnelingPortPropertyMeta(utility::PropertyCollection& properties)
{
    const std::pair<const std::string*, Poco::Dynamic::Var> defaults[] = {
        {&PortType, ConnectorTypeLabel},
        {&PortTypeDescription, std::string("KNXnet/IP Tunneling")},
        {&LDataConfirmTimeout, Poco::UInt32(1500)},
        {&Layer, Poco::UInt32(LayerCode::LinkLayer)},
        {&IpAddress, std::string("192.168.1.1")},
        {&ServerPort, Poco::UInt16(KnxNetIpConnector::DefaultPort)},
        {&NetworkInterfaceAddress, DefaultNetworkInterface},
        {&RequestedTunnelIndividualAddress, Poco::UInt32(0)},
        {&UseNat, false},
        {&AuthenticationCode, std::string()},
        {&Password, std::string()},
        {&UserId, Poco::Int32(1)},
        {&TunnelingSlots, std::vector<Poco::UInt32>()},
    };
    for (const auto& [key, value] : defaults)
        properties.setProperty(*key, value);

    for (const KeyMeta& meta : keyMetas())
    {
        if (meta.description)
            PropertyMeta::setDescription(properties, meta.key, meta.description);
        if (meta.readOnly)
            PropertyMeta::setReadOnly(properties, meta.key, *meta.readOnly);
        if (meta.writeableMode)
            PropertyMeta::setWriteableMode(properties, meta.key, *meta.writeableMode);
        if (meta.visible)
            PropertyMeta::setVisible(properties, meta.key, *meta.visible);
    }
    PropertyMeta::setKnxIndividualAddress(properties, TunnelIndividualAddress, true);
    PropertyMeta::setFlagDescriptions(properties, SupportedTransportProtocols, {"KNXnet/IP UDP", "KNXnet/IP TCP"});
    setTransportProtocolEnumValues(properties);
    PropertyMeta::setAdditionalDescription(properties, RequestedTunnelIndividualAddress,
                                           "Tunneling slots flags:\n\t- U: Usable\n\t- A: Authorized\n\t- F: Free");
}

void TunnelingPort::setTransportProtocolEnumValues(utility::PropertyCollection& properties)
{
    const auto supported = properties.getProperty(SupportedTransportProtocols, 0).convert<Poco::Int32>();
    PropertyMeta::EnumItems items;
    if (supported == 0 || (supported & KnxNetIpConnector::HostProtocolUdp) != 0)
        items.emplace_back("KNXnet/IP UDP", KnxNetIpConnector::HostProtocolUdp);
    if ((supported & KnxNetIpConnector::HostProtocolTcp) != 0)
        items.emplace_back("KNXnet/IP TCP", KnxNetIpConnector::HostProtocolTcp);
    PropertyMeta::setEnumValues(properties, TransportProtocol, items);
}

void TunnelingPort::resetPropertiesImpl()
{
    wipeSecrets();
    KnxPort::resetPropertiesImpl();
    setTunnelingPortPropertyMeta(*this);
}

// Settings

void TunnelingPort::setIpAddress(const std::string& address)
{
    setProperty(IpAddress, address);
}

std::string TunnelingPort::getIpAddress() const
{
    return getProperty(IpAddress).convert<std::string>();
}

void TunnelingPort::setServerPort(unsigned short port)
{
    setProperty(ServerPort, Poco::UInt16(port));
}

unsigned short TunnelingPort::getServerPort() const
{
    return getProperty(ServerPort).convert<Poco::UInt16>();
}

void TunnelingPort::setNetworkInterface(const std::string& address)
{
    setProperty(NetworkInterfaceAddress, address);
}

std::string TunnelingPort::getNetworkInterface() const
{
    return getProperty(NetworkInterfaceAddress).convert<std::string>();
}

void TunnelingPort::setUseNatMode(bool on)
{
    setProperty(UseNat, on);
}

bool TunnelingPort::isNatModeUsed() const
{
    return getProperty(UseNat).convert<bool>();
}

void TunnelingPort::setTransportProtocol(unsigned int protocol)
{
    setProperty(TransportProtocol, Poco::UInt32(protocol));
}

unsigned int TunnelingPort::getTransportProtocol() const
{
    return getProperty(TransportProtocol).convert<unsigned int>();
}

unsigned int TunnelingPort::getSupportedTransportProtocols() const
{
    return getProperty(SupportedTransportProtocols).convert<unsigned int>();
}

bool TunnelingPort::isTransportProtocolSupported(unsigned int protocol) const
{
    return protocol != 0 && (getSupportedTransportProtocols() & protocol) == protocol;
}

void TunnelingPort::wipeStoredText(const std::string& key) noexcept
{
    Map& values = getMap();
    const auto it = values.find(key);
    if (it != values.end() && !it->second.isEmpty() && it->second.type() == typeid(std::string))
        utility::secureWipe(const_cast<std::string&>(it->second.extract<std::string>()));
}

void TunnelingPort::replaceSecret(const std::string& key, const std::string& text)
{
    {
        // The stored text is wiped where it lies before the new one replaces it.
        ScopedLock lock(getMutex());
        wipeStoredText(key);
    }
    setProperty(key, text);
}

void TunnelingPort::wipeSecrets() noexcept
{
    ScopedLock lock(getMutex());
    wipeStoredText(AuthenticationCode);
    wipeStoredText(Password);
}

void TunnelingPort::setPassword(const std::string& password)
{
    replaceSecret(Password, password);
}

void TunnelingPort::setAuthenticationCode(const std::string& code)
{
    replaceSecret(AuthenticationCode, code);
}

void TunnelingPort::setUserId(unsigned char id)
{
    setProperty(UserId, Poco::UInt8(id));
    KnxPort::updateSecrets();
}

unsigned char TunnelingPort::getUserId() const
{
    return getProperty(UserId).convert<Poco::UInt8>();
}

bool TunnelingPort::isSecuritySupported() const
{
    return getProperty(IsSecuritySupported).convert<bool>();
}

bool TunnelingPort::isTunnelingServiceSecure() const
{
    return getProperty(IsTunnelingServiceSecure).convert<bool>();
}

bool TunnelingPort::isManagementServiceSecure() const
{
    return getProperty(IsManagementServiceSecure).convert<bool>();
}

std::vector<Poco::UInt32> TunnelingPort::getTunnelingSlots() const
{
    return getProperty(TunnelingSlots).extract<std::vector<Poco::UInt32>>();
}

void TunnelingPort::removeSecrets()
{
    KnxPort::removeSecrets();
    replaceSecret(AuthenticationCode, std::string());
    replaceSecret(Password, std::string());
}

void TunnelingPort::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    KnxPort::getPersistentPropertyKeys(keys);
    keys.insert({IpAddress, ServerPort, NetworkInterfaceAddress, RequestedTunnelIndividualAddress, UseNat,
                 AuthenticationCode, Password, UserId});
}

void TunnelingPort::updateSecrets(const std::string&) {}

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

void TunnelingPort::setTimeouts(const KnxNetIpConnector::Timeouts& timeouts)
{
    _tunnel.setTimeouts(timeouts);
    _management.setTimeouts(timeouts);
}

void TunnelingPort::readPropertiesViaDeviceDescription()
{
    poco_information(logger(), "read properties via device descriptions");
    KnxNetIpDeviceDescriptionReader reader;
    const KnxNetIpDevice& description =
        reader.getDescription(getNetworkInterface(), getIpAddress(), getServerPort(), isNatModeUsed());
    setTunnelingProperties(*this, description);
    const auto state = getProperty(KnxBusState, 0).convert<unsigned int>();
    if (state != KnxBusStates::Unknown)
    {
        // Announced afresh also when the same state was stored before.
        setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));
        notifyBusState(static_cast<KnxBusStates::State>(state));
    }
}

// Open and close

void TunnelingPort::open(const std::string& ipAddress, const std::string& networkInterface, unsigned int layer)
{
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
    ignoringErrors([this] { _tunnel.close(); });
    ignoringErrors([this] { _management.close(); });
}

void TunnelingPort::openImpl()
{
    poco_information(logger(), fmt::format("open({}) ...", getIpAddress()));
    try
    {
        closeConnections();
        const auto requested = getProperty(RequestedTunnelIndividualAddress, 0).convert<unsigned int>();
        setProperty(TunnelIndividualAddress, Poco::UInt16(requested));
        removeProperty(IndividualAddress);
        removeProperty(AdditionalIndividualAddresses);
        setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));

        readPropertiesViaDeviceDescription();
        if (!getKeyringId().empty())
            KnxPort::updateSecrets();

        const std::string networkInterface = getNetworkInterface();
        const std::string ipAddress = getIpAddress();
        const unsigned short port = getServerPort();
        const bool natMode = isNatModeUsed();
        const knx::HostProtocol transport{static_cast<std::uint8_t>(getTransportProtocol())};

        if (getProperty(IsTunnelingServiceSecure, false).convert<bool>() ||
            getProperty(IsManagementServiceSecure, false).convert<bool>())
            throw AccessPortException("Security is not supported");

        const auto coreVersion = getProperty(CoreVersion).convert<Poco::UInt8>();
        _tunnel.setCoreVersion(coreVersion);
        _tunnel.setRequestedTunnelIndividualAddress(static_cast<std::uint16_t>(requested));
        _tunnel.open(networkInterface, ipAddress, port, transport, natMode);
        _management.setCoreVersion(coreVersion);
        _management.setSettings(networkInterface, ipAddress, port, transport, natMode);
        setProperty(TunnelIndividualAddress, Poco::UInt16(_tunnel.getTunnelIndividualAddress()));

        KnxPort::openImpl();
        getIndividualAddress();
        if (isFeatureServiceSupported())
            _tunnel.setFeature(kFeatureInfoEnable, {0x01});
        PropertyMeta::setVisible(*this, RequestedTunnelIndividualAddress, false);
        routeEvent(EventPropertyModified);
    }
    catch (...)
    {
        closeConnections();
        throw;
    }
    poco_information(logger(), "... done openImpl()");
}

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

void TunnelingPort::enableLocalTransportLayerImpl(bool on)
{
    if (!on)
        ignoringErrors([this] { _management.close(); });
}

// Telegrams

void TunnelingPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        if (!_tunnel.isOpen())
            throw PortOpenException(std::string());
        sendWithConfirm(packet, [this](const std::shared_ptr<KnxPacket>& telegram) { sendPacketToBus(telegram); });
    }
    catch (const Poco::Exception& e)
    {
        poco_information(logger(), fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void TunnelingPort::sendPacketToBus(std::shared_ptr<KnxPacket> packet)
{
    const unsigned int code = packet->getBuffer().at(0);
    if (knx::cemi::EmiCodes::isLocalManagement(code) || knx::cemi::EmiCodes::isLocalTransportLayer(code))
    {
        if (!_management.isOpen())
        {
            try
            {
                _management.open();
            }
            catch (const Poco::Exception& e)
            {
                poco_warning(logger(), "Failed open management connection: " + e.displayText());
                throw;
            }
        }
        _management.send(packet);
    }
    else
    {
        _tunnel.send(packet);
    }
    routeTx(packet);
}

void TunnelingPort::onPacket(std::shared_ptr<connector::Packet> packet, int direction, const KnxNetIpConnector& from)
{
    if (direction == 0)
    {
        if (const auto telegram = KnxPacket::convert(packet))
            routeRx(telegram);
    }
    if (const auto transport = TransportPacket::convert(packet))
    {
        if (direction == 0)
            routeTransportPacketRx(transport);
        else
            routeTransportPacketTx(transport);
    }
    if (std::dynamic_pointer_cast<connector::TagPacket>(packet))
        routeRx(packet);
    // The raw datagram reaches the port beside the connection's own dispatch: a feature info
    // that the connection rejects (and logs) changes nothing here either.
    if (direction == 0 && std::dynamic_pointer_cast<KnxNetIpPacket>(packet) &&
        from.isAcceptedDatagram(packet->getBuffer()))
    {
        try
        {
            const frame::knxnetip::KnxNetIpFrame frame(packet->getBuffer());
            if (frame.getServiceTypeId() == kFeatureInfoService)
            {
                const frame::knxnetip::TunnelingFeatureBody body(frame.getBody());
                if (from.isOwnChannel(body.getConnectionHeader().getCommunicationChannelId()))
                    onTunnelingFeatureInfo(body);
            }
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Ignore invalid tunneling feature info: " + e.displayText());
        }
    }
}

void TunnelingPort::onTunnelingFeatureInfo(const frame::knxnetip::TunnelingFeatureBody& body)
{
    const std::uint8_t feature = body.getFeatureIdentifier();
    if (feature == static_cast<std::uint8_t>(kFeatureBusState))
    {
        const std::uint8_t value = body.get(body.featureServiceIndex() + 2);
        notifyBusState(value == 1   ? KnxBusStates::Connected
                       : value == 0 ? KnxBusStates::Disconnected
                                    : KnxBusStates::Unknown);
    }
    else if (feature == static_cast<std::uint8_t>(kFeatureIndividualAddress))
    {
        const std::size_t at = body.featureServiceIndex() + 2;
        setProperty(TunnelIndividualAddress, Poco::UInt16((body.get(at) << 8) | body.get(at + 1)));
    }
}

void TunnelingPort::onTunnEvent(unsigned long event)
{
    if (event == KnxNetIpConnector::EventBusConnected)
    {
        notifyBusState(KnxBusStates::Connected);
        return;
    }
    if (event == KnxNetIpConnector::EventBusDisconnected)
    {
        notifyBusState(KnxBusStates::Disconnected);
        return;
    }
    if (event == EventOpened)
    {
        // An automatic reconnect may have been given another address by the server.
        try
        {
            setProperty(TunnelIndividualAddress, Poco::UInt16(_tunnel.getTunnelIndividualAddress()));
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Warning! No tunnel individual address after connect: " + e.displayText());
        }
    }
    routeEvent(event);
}

void TunnelingPort::onMgmtEvent(unsigned long event)
{
    if (event == KnxNetIpConnector::EventBusConnected)
        notifyBusState(KnxBusStates::Connected);
    else if (event == KnxNetIpConnector::EventBusDisconnected)
        notifyBusState(KnxBusStates::Disconnected);
}

bool TunnelingPort::isFeatureServiceSupported() const
{
    return getProperty(TunnelingVersion).convert<unsigned int>() > 1;
}

// Protocol and layer

unsigned int TunnelingPort::readSupportedProtocolsImpl()
{
    return Protocol::cEMI;
}

void TunnelingPort::writeProtocolImpl(unsigned int) {}

unsigned int TunnelingPort::readProtocolImpl()
{
    return Protocol::cEMI;
}

unsigned int TunnelingPort::supportedLayers(const utility::PropertyCollection& settings)
{
    if (settings.getProperty(IsRoutingServiceSupported, false).convert<bool>())
        return LayerCode::LinkLayer;
    return LayerCode::LinkLayer | LayerCode::Busmonitor;
}

unsigned int TunnelingPort::readSupportedLayersImpl()
{
    return supportedLayers(*this);
}

unsigned int TunnelingPort::writeLayerImpl(unsigned int layer)
{
    _tunnel.setLayer(layer);
    return _tunnel.getLayer();
}

unsigned int TunnelingPort::readLayerImpl()
{
    return _tunnel.getLayer();
}

// Interface management

void TunnelingPort::refuseWhenManagementSecure(const char* what) const
{
    if (getProperty(IsManagementServiceSecure, false).convert<bool>())
        throw WriteLocalDeviceMgmtException(fmt::format("{} is read only when security is enabled", what));
}

std::uint16_t TunnelingPort::readFeatureWord(knx::InterfaceFeatures feature)
{
    const std::vector<std::uint8_t> value = _tunnel.getFeature(feature);
    return static_cast<std::uint16_t>((value.at(0) << 8) | value.at(1));
}

unsigned short TunnelingPort::getTunnelIndividualAddress()
{
    return cached<Poco::UInt16>(TunnelIndividualAddress, [this] { return _tunnel.getTunnelIndividualAddress(); });
}

void TunnelingPort::setTunnelIndividualAddress(unsigned short address)
{
    const unsigned short current = getTunnelIndividualAddress();
    if (current == address)
        return;
    if (isFeatureServiceSupported())
    {
        try
        {
            _tunnel.setFeature(kFeatureIndividualAddress, bigEndian(address));
        }
        catch (const NegativeResponseDataVoidException&)
        {
            raiseError(NegativeResponseException("The address is probably already used for an other tunnel",
                                                 kTunnelAddressInUseCode));
        }
        setProperty(TunnelIndividualAddress, Poco::UInt16(address));
        return;
    }
    std::vector<unsigned short> addresses;
    getLocalDeviceManager().readAdditionalIndividualAddresses(addresses);
    const auto it = std::find(addresses.begin(), addresses.end(), current);
    if (it == addresses.end())
        raiseError(AccessPortException("The tunnel individual address was not found in the additional individual "
                                       "addresses"));
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
        raiseError(AccessPortException("The address is already used for an other tunnel"));
    const auto index = static_cast<unsigned short>(it - addresses.begin());
    getLocalDeviceManager().writeAdditionalIndividualAddress(index, address);
    *it = address;
    setProperty(TunnelIndividualAddress, Poco::UInt16(address));
    setProperty(AdditionalIndividualAddresses, addresses);
}

std::vector<unsigned short> TunnelingPort::getAdditionalIndividualAddresses()
{
    return cached<std::vector<unsigned short>>(AdditionalIndividualAddresses, [this] {
        std::vector<unsigned short> addresses;
        getLocalDeviceManager().readAdditionalIndividualAddresses(addresses);
        return addresses;
    });
}

void TunnelingPort::setAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    try
    {
        getLocalDeviceManager().writeAdditionalIndividualAddresses(addresses);
    }
    catch (const WriteLocalDeviceMgmtException&)
    {
        ignoringErrors([this] {
            std::vector<unsigned short> stored;
            getLocalDeviceManager().readAdditionalIndividualAddresses(stored);
            setProperty(AdditionalIndividualAddresses, stored);
        });
        throw;
    }
    setProperty(AdditionalIndividualAddresses, addresses);
}

std::string TunnelingPort::getDeviceName()
{
    return cached<std::string>(DeviceName, [this] {
        std::string name;
        getLocalDeviceManager().readDeviceName(name);
        return name;
    });
}

void TunnelingPort::setDeviceName(const std::string& name)
{
    refuseWhenManagementSecure("DeviceName");
    getLocalDeviceManager().writeDeviceName(name);
    setProperty(DeviceName, name);
}

std::vector<std::uint8_t> TunnelingPort::getMacAddress()
{
    return cached<std::vector<std::uint8_t>>(MacAddress, [this] {
        std::vector<std::uint8_t> address;
        getLocalDeviceManager().readMacAddress(address);
        return address;
    });
}

void TunnelingPort::setIndividualAddressImpl(unsigned int address)
{
    refuseWhenManagementSecure("IndividualAddress");
    getLocalDeviceManager().writeIndividualAddressKnxNetIp(static_cast<unsigned short>(address));
}

unsigned int TunnelingPort::getIndividualAddressImpl()
{
    if (!_management.isLogicalConnected())
    {
        try
        {
            // The description needs no management connection.
            readPropertiesViaDeviceDescription();
            return getProperty(IndividualAddress).convert<unsigned int>();
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Warning! Ignore error in readIndividualAddress " + e.displayText());
        }
    }
    return getLocalDeviceManager().readIndividualAddressKnxNetIp();
}

void TunnelingPort::setManufacturerIdImpl(unsigned int id)
{
    if (!isFeatureServiceSupported())
    {
        KnxPort::setManufacturerIdImpl(id);
        return;
    }
    _tunnel.setFeature(kFeatureManufacturerCode, bigEndian(id));
    setProperty(ManufacturerId, Poco::UInt32(id));
}

unsigned int TunnelingPort::getManufacturerIdImpl()
{
    if (isFeatureServiceSupported())
        return readFeatureWord(kFeatureManufacturerCode);
    return KnxPort::getManufacturerIdImpl();
}

unsigned int TunnelingPort::getMaxApduLengthImpl()
{
    if (isFeatureServiceSupported())
        return readFeatureWord(kFeatureMaxApduLength);
    return KnxPort::getMaxApduLengthImpl();
}

void TunnelingPort::setProgrammingModeImpl(bool on)
{
    refuseWhenManagementSecure("ProgrammingMode");
    KnxPort::setProgrammingModeImpl(on);
}

bool TunnelingPort::isProgrammingModeOnImpl()
{
    if (!getProperty(IsManagementServiceSecure, false).convert<bool>() && isOpenImpl())
        return KnxPort::isProgrammingModeOnImpl();
    return getProperty(ProgrammingMode).convert<bool>();
}

void TunnelingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == TunnelIndividualAddress)
        setTunnelIndividualAddress(value.convert<Poco::UInt16>());
    else if (key == AdditionalIndividualAddresses)
        setAdditionalIndividualAddresses(value.extract<std::vector<unsigned short>>());
    else if (key == DeviceName)
        setDeviceName(value.convert<std::string>());
    else if (key == UserId)
        setUserId(value.convert<Poco::UInt8>());
    else
        KnxPort::writeProperty(key, value);
}

std::string TunnelingPort::getDescription() const
{
    try
    {
        // Cached values only: the description is asked on any thread, also while closed.
        std::string address;
        if (hasPropertyKey(TunnelIndividualAddress))
        {
            const auto tunnelAddress = getProperty(TunnelIndividualAddress).convert<unsigned int>();
            if (tunnelAddress != 0)
                address = knx::AddressFormatter::formatIndividualUnpadded(tunnelAddress);
        }
        const std::string ipAddress = getIpAddress();
        if (hasPropertyKey(DeviceName))
        {
            const std::string name = getProperty(DeviceName).convert<std::string>();
            if (!address.empty())
                return fmt::format("{} ({}) {}", ipAddress, address, name);
            return fmt::format("{} {}", ipAddress, name);
        }
        return ipAddress;
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), "Warning! Get description failed: " + e.displayText());
        return "TunnelingPort";
    }
}

} // namespace tarvo::access
