/*
 * Holds the configuration of a KNXnet/IP tunnelling port as entries of its property collection. A
 * reset wipes the secrets, runs the base reset, then writes the defaults and the metadata that a
 * property editor reads. The typed setters fix the stored type on writing, and the getters convert
 * or extract on reading. Password and AuthenticationCode take a path of their own, which wipes the
 * old text in memory before the new one is stored. The description fetched from the server is read
 * into the same properties and may lead to a bus state notification.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "knx/KnxLayer.h"
#include "utility/PropertyMeta.h"
#include "utility/ScopedWipe.h"

#include <Poco/Logger.h>

#include <optional>
#include <typeinfo>
#include <utility>

// The settings: defaults and metadata, the typed setters and getters, the
// secrets, the persistent keys, and the server's description read into the properties.

namespace tarvo::access {

namespace {

using utility::PropertyMeta;
using LayerCode = knx::KnxLayer;

/// The metadata of one key as a property editor sees it; unset members are not written.
struct KeyMeta
{
    // A reference, so the string must outlive the static table below; the rows name static key
    // strings.
    const std::string& key;
    const char* description;
    // Has three states: unset leaves the property's present attribute alone, while false is
    // written as an explicit value.
    std::optional<bool> readOnly;
    std::optional<std::uint32_t> writeableMode;
    std::optional<bool> visible;
};

} // namespace

void TunnelingPort::setTunnelingPortPropertyMeta(utility::PropertyCollection& properties)
{
    // The type wrapped in each value matters, because Var keeps it. TunnelingSlots has to be
    // exactly std::vector<Poco::UInt32>, since getTunnelingSlots() extracts it without conversion.
    // Keys such as MacAddress or CoreVersion have metadata below but get no default here.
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

    // Made on the first call, once the key texts are; trivially destructible.
    static const KeyMeta metas[] = {
        {TunnelingPort::IpAddress, "IP Address", false, 1, {}},
        {TunnelingPort::ServerPort, "Server Port", false, 1, {}},
        {TunnelingPort::NetworkInterfaceAddress, "Network Interface Address", false, 1, {}},
        {TunnelingPort::RequestedTunnelIndividualAddress, "Req. Tunnel Individual Addr.", false, 1, {}},
        {TunnelingPort::TunnelIndividualAddress, "Tunnel Individual Address", false, 2, {}},
        {TunnelingPort::AdditionalIndividualAddresses, "Additional Individual Addresses", true, {}, false},
        {TunnelingPort::MacAddress, "MAC Address", true, {}, {}},
        {TunnelingPort::DeviceName, "Device Name", false, 2, {}},
        {TunnelingPort::UseNat, "Use NAT", false, 1, {}},
        {TunnelingPort::CoreVersion, "KNXnet/IP Core Version", true, {}, false},
        {TunnelingPort::TunnelingVersion, "KNXnet/IP Tunneling Version", true, {}, false},
        {TunnelingPort::SupportedTransportProtocols, "Supported KNXnet/IP Transport Protocols", true, {}, false},
        {TunnelingPort::TransportProtocol, "KNXnet/IP Transport Protocol", false, 1, {}},
        {TunnelingPort::IsSecuritySupported, "KNXnet/IP Security Supported", true, {}, {}},
        {TunnelingPort::IsTunnelingServiceSecure, "Secure KNXnet/IP Tunneling", true, {}, {}},
        {TunnelingPort::IsManagementServiceSecure, "Secure KNXnet/IP Management", true, {}, {}},
        {TunnelingPort::AuthenticationCode, "Authentication Code", false, 1, {}},
        {TunnelingPort::Password, "Password", false, 1, {}},
        {TunnelingPort::UserId, "User Id", false, 1, {}},
        {KnxPort::Layer, nullptr, {}, 3, {}},
        {KnxPort::Protocol, nullptr, {}, {}, false},
        {KnxPort::SupportedProtocols, nullptr, {}, {}, false},
        {TunnelingPort::IsRoutingServiceSupported, nullptr, {}, {}, false},
        {TunnelingPort::TunnelingSlots, nullptr, {}, {}, false},
    };
    // Writes only what a row sets. The Layer row, for example, has a null description and just the
    // writeable mode 3, so its other attributes stay as they were.
    for (const KeyMeta& meta : metas)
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

// Builds the choices from the mask stored at this moment. When SupportedTransportProtocols changes
// later, the choices stay as they are until this is called again.
void TunnelingPort::setTransportProtocolEnumValues(utility::PropertyCollection& properties)
{
    // A missing mask reads as 0, and 0 offers UDP alone, so the list is not empty before a server
    // has been described. With both bits set it holds UDP, then TCP.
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
    // Comes first, while the old texts are still in the map: the defaults written below replace
    // both secrets with empty strings, and a text already replaced could no longer be wiped.
    wipeSecrets();
    KnxPort::resetPropertiesImpl();
    setTunnelingPortPropertyMeta(*this);
}

// Typed setters and getters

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
    // The conversion also accepts a port stored as another type, such as the text "3671", and
    // checks the range: 70000 does not fit 16 bits and throws instead of being cut to 4464.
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
    // Every requested bit must be in the mask: with mask 1, protocol 3 gives 1 & 3 = 1 and fails.
    // Zero is excluded first, because (mask & 0) == 0 would hold for any mask.
    return protocol != 0 && (getSupportedTransportProtocols() & protocol) == protocol;
}

// Overwrites the text inside the map entry itself and leaves the entry in place. The caller must
// hold getMutex(), as both callers here do, so that the entry cannot change between the lookup and
// the wipe.
void TunnelingPort::wipeStoredText(const std::string& key) noexcept
{
    Map& values = getMap();
    const auto it = values.find(key);
    // The type test keeps extract() from throwing on a value of another type, which would end the
    // program in a noexcept function. The cast reaches the stored string; wiping a copy would
    // leave the original untouched.
    if (it != values.end() && !it->second.isEmpty() && it->second.type() == typeid(std::string))
        utility::secureWipe(const_cast<std::string&>(it->second.extract<std::string>()));
}

// The text must not be a reference to the stored string itself, since that is wiped before
// setProperty() copies from it. The lock covers the wipe alone and is released before
// setProperty() runs.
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
    // Qualified, so that the base's version runs although this class declares an updateSecrets of
    // its own.
    KnxPort::updateSecrets();
}

unsigned char TunnelingPort::getUserId() const
{
    // Reads both the Int32 default and the UInt8 that the setter stores; a value outside 0 to 255
    // throws.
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
    // Unlike the converting getters, this one throws when the stored type is not exactly this
    // vector.
    return getProperty(TunnelingSlots).extract<std::vector<Poco::UInt32>>();
}

void TunnelingPort::removeSecrets()
{
    KnxPort::removeSecrets();
    // Both keys stay in the collection with an empty string, and going through replaceSecret()
    // wipes the old texts first.
    replaceSecret(AuthenticationCode, std::string());
    replaceSecret(Password, std::string());
}

void TunnelingPort::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    KnxPort::getPersistentPropertyKeys(keys);
    // Adds to the base's keys instead of replacing them. Values that describe the server, such as
    // MacAddress or CoreVersion, are not added here.
    keys.insert({IpAddress, ServerPort, NetworkInterfaceAddress, RequestedTunnelIndividualAddress, UseNat,
                 AuthenticationCode, Password, UserId});
}

void TunnelingPort::updateSecrets(const std::string&) {}

// The server's description

void TunnelingPort::readPropertiesViaDeviceDescription()
{
    poco_information(logger(), "read properties via device descriptions");
    KnxNetIpDeviceDescriptionReader reader;
    // The description is a reference obtained from the reader, so the reader has to stay alive
    // until the properties are filled.
    const KnxNetIpDevice& description =
        reader.getDescription(getNetworkInterface(), getIpAddress(), getServerPort(), isNatModeUsed());
    setTunnelingProperties(*this, description);
    // A missing state counts as 0. An unknown state is not announced; for a known one, the
    // property goes back to Unknown first, so that notifyBusState() starts from there.
    const auto state = getProperty(KnxBusState, 0).convert<unsigned int>();
    if (state != KnxBusStates::Unknown)
    {
        // Announced afresh also when the same state was stored before.
        setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));
        notifyBusState(static_cast<KnxBusStates::State>(state));
    }
}

} // namespace tarvo::access
