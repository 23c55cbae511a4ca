/*
 * Keeps the settings of the routing port as properties, which the typed setters and getters, the
 * generic write and the telegram path all share. setRoutingPortPropertyMeta writes the defaults
 * and the display metadata, and a reset runs it again after the base class. writeProperty sends
 * the multicast address and the backbone key through their setters, so that both ways of writing
 * follow the same steps. Sending and receiving read the properties per telegram, so a changed
 * delay, filter or adaption setting needs no reopening.
 */
#include "access/ip/routing/RoutingPort.h"

#include "knx/KnxNetIp.h"
#include "knx/Maker.h"
#include "utility/Lasting.h"
#include "utility/PropertyMeta.h"

#include <fmt/format.h>

#include <typeinfo>
#include <utility>

// The settings: key constants, defaults and metadata, the typed setters and getters, the generic
// write, the persistent keys, the secrets and the description.

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

} // namespace

const std::string& RoutingPort::DefaultMulticastAddress =
    utility::lastingText(knx::KnxNetIp::SystemSetupMulticastAddress);
// The IPv4 wildcard address, which names no particular interface.
const std::string& RoutingPort::DefaultNetworkInterface = utility::lastingText("0.0.0.0");
// The default individual address 15.15.18 behind two zero octets.
const std::vector<std::uint8_t>& RoutingPort::DefaultSerialNumber = utility::lastingValue(std::vector<std::uint8_t>{
    static_cast<std::uint8_t>(knx::Maker::ManufacturerCode >> 8),
    static_cast<std::uint8_t>(knx::Maker::ManufacturerCode & 0xFF), 0x00, 0x00, 0xFF, 0x12});
// Serves as the default and as the value removeSecrets puts back, so the property keeps the vector
// type that getBackboneKey extracts.
const std::vector<std::uint8_t>& RoutingPort::BackboneKeyPlaceholder =
    utility::lastingValue(std::vector<std::uint8_t>(16, 0x00));

// Gives each routing setting a value first and its metadata afterwards. The getters that pass no
// fallback to getProperty build on these values being present.
void RoutingPort::setRoutingPortPropertyMeta()
{
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(PortTypeDescription, std::string("KNXnet/IP Routing"));
    // The explicit Poco::UInt32 fixes the type held in the property; the numeric setters below
    // store the same type.
    setProperty(MaskVersion, Poco::UInt32(0xFFFE));
    setProperty(MediaTypes, Poco::UInt32(0x20));
    // Stands in as the source of sent telegrams that carry source address 0, and is the address
    // the destination filter compares with.
    setProperty(IndividualAddress, Poco::UInt32(DefaultIndividualAddress));
    setProperty(SerialNumber, DefaultSerialNumber);
    setProperty(MulticastAddress, DefaultMulticastAddress);
    setProperty(NetworkInterfaceAddress, DefaultNetworkInterface);
    setProperty(TimeToLive, Poco::UInt32(DefaultTimeToLive));
    setProperty(FilterDestination, true);
    setProperty(AutoAdapt, true);
    // In milliseconds: the least distance waitElapsedDelay keeps between two transmissions.
    setProperty(DelayTime, Poco::UInt32(DefaultDelayTime));
    setProperty(IsSecure, false);
    setProperty(BackboneKey, BackboneKeyPlaceholder);

    // Holds pointers to the key strings, so the table copies none of them. A new setting that
    // users may edit needs a row here to get its label and to be made writable.
    const std::pair<const std::string*, const char*> labels[] = {
        {&MulticastAddress, "Multicast Address"},   {&NetworkInterfaceAddress, "Network Interface Address"},
        {&TimeToLive, "Time to Live"},              {&FilterDestination, "Filter Destination IA"},
        {&AutoAdapt, "Auto Adapt"},                 {&DelayTime, "Delay Time"},
        {&IsSecure, "Secure KNXnet/IP Routing"},    {&BackboneKey, "Backbone Key"},
    };
    for (const auto& [key, label] : labels)
    {
        PropertyMeta::setDescription(*this, *key, label);
        PropertyMeta::setReadOnly(*this, *key, false);
    }
    for (const std::string* key : {&Protocol, &SupportedProtocols, &KnxBusState, &AutoAdapt, &DelayTime})
        PropertyMeta::setVisible(*this, *key, false);
    PropertyMeta::setWriteableMode(*this, Layer, 3);
    for (const std::string* key : {&MulticastAddress, &NetworkInterfaceAddress, &TimeToLive, &IsSecure, &BackboneKey})
        PropertyMeta::setWriteableMode(*this, *key, 1);
    PropertyMeta::setAdditionalDescription(
        *this, FilterDestination,
        "Enable or disable filter destination individual address.\n"
        "If enabled individual addressed telegrams for other destinations will not be routed.\n"
        "Only effected, if layer is in link layer. If the layer is raw mode, then all telegrams will be routed.\n"
        "\n"
        "true = enabled:\n"
        "\t- group addressed telegrams and broadcast addressed: route\n"
        "\t- broadcast telegrams: route\n"
        "\t- individual addressed telegrams: route only when destination individual address is our individual "
        "address\n"
        "false = disabled:\n"
        "\t- route all");
    PropertyMeta::setAdditionalDescription(*this, BackboneKey,
                                           "Security backbone key. Used when 'Secure KNXnet / IP Routing' is enabled");
    // Only metadata is set for this key, no value. A value would make getDescription add a device
    // count to the text of an ordinary port.
    PropertyMeta::setDescription(*this, NumberOfRoutingDevices, "Number of routing devices");
    PropertyMeta::setReadOnly(*this, NumberOfRoutingDevices, true);
    PropertyMeta::setVisible(*this, IsTLLSupported, false);
    // Minimum and maximum are equal because the key has one fixed length, the 16 octets of the
    // placeholder.
    PropertyMeta::setMinimum(*this, BackboneKey, 16);
    PropertyMeta::setMaximum(*this, BackboneKey, 16);
    PropertyMeta::setVisible(*this, IsSecure, false);
    PropertyMeta::setVisible(*this, BackboneKey, false);
    PropertyMeta::setReadOnly(*this, SerialNumber, false);
    PropertyMeta::setWriteableMode(*this, SerialNumber, 1);
}

// The base resets first, so the routing values win for any key that both of them set.
void RoutingPort::resetPropertiesImpl()
{
    KnxPort::resetPropertiesImpl();
    setRoutingPortPropertyMeta();
}

// Writing the address already stored changes nothing and leaves the secrets alone; only a
// different one runs KnxPort::updateSecrets. If the property is absent, the empty Var compares
// unequal to any string, so the first write goes through.
void RoutingPort::setMulticastAddress(const std::string& address)
{
    if (getProperty(MulticastAddress, Poco::Dynamic::Var()) == address)
        return;
    setProperty(MulticastAddress, address);
    KnxPort::updateSecrets();
}

std::string RoutingPort::getMulticastAddress() const
{
    return getProperty(MulticastAddress).convert<std::string>();
}

void RoutingPort::setNetworkInterface(const std::string& address)
{
    setProperty(NetworkInterfaceAddress, address);
}

std::string RoutingPort::getNetworkInterface() const
{
    return getProperty(NetworkInterfaceAddress).convert<std::string>();
}

void RoutingPort::setTimeToLive(unsigned int ttl)
{
    setProperty(TimeToLive, Poco::UInt32(ttl));
}

unsigned int RoutingPort::getTimeToLive() const
{
    return getProperty(TimeToLive).convert<Poco::UInt32>();
}

// Applies from the next transmission, since waitElapsedDelay reads the property each time.
void RoutingPort::setDelayTime(unsigned int milliseconds)
{
    setProperty(DelayTime, Poco::UInt32(milliseconds));
}

unsigned int RoutingPort::getDelayTime() const
{
    return getProperty(DelayTime).convert<Poco::UInt32>();
}

// Has an effect only in link layer mode, because shouldRoute lets everything through in the others
// before it asks for the destination.
void RoutingPort::setFilterDestination(bool on)
{
    setProperty(FilterDestination, on);
}

bool RoutingPort::isFilterDestinationEnabled() const
{
    return getProperty(FilterDestination).convert<bool>();
}

// When off, sendPacketToBus sends the telegram as it was handed in, with its own message code and
// source address.
void RoutingPort::setAutoAdapt(bool on)
{
    setProperty(AutoAdapt, on);
}

bool RoutingPort::isAutoAdapt() const
{
    return getProperty(AutoAdapt).convert<bool>();
}

void RoutingPort::setSecure(bool on)
{
    setProperty(IsSecure, on);
}

bool RoutingPort::isSecure() const
{
    return false;
}

void RoutingPort::setBackboneKey(const std::vector<std::uint8_t>& key)
{
    const Poco::Dynamic::Var stored = getProperty(BackboneKey, Poco::Dynamic::Var());
    // The type is compared before extract, which throws on a Var of another type; an absent
    // property gives an empty Var and so counts as a different key.
    if (stored.type() == typeid(std::vector<std::uint8_t>) && stored.extract<std::vector<std::uint8_t>>() == key)
        return;
    setProperty(BackboneKey, key);
}

// extract converts nothing and needs exactly this vector type, which the setter, the default and
// removeSecrets all store.
std::vector<std::uint8_t> RoutingPort::getBackboneKey() const
{
    return getProperty(BackboneKey).extract<std::vector<std::uint8_t>>();
}

void RoutingPort::sendTimerNotify(unsigned long, bool, const std::vector<std::uint8_t>&, unsigned short) {}

// The backbone key must arrive as a vector of octets, as extract throws on any other type, a hex
// string included. The multicast address may be anything that converts to a string. All other keys
// are left to the base class.
void RoutingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == BackboneKey)
        setBackboneKey(value.extract<std::vector<std::uint8_t>>());
    else if (key == MulticastAddress)
        setMulticastAddress(value.convert<std::string>());
    else
        KnxPort::writeProperty(key, value);
}

// Adds to the keys of the base class; the set absorbs a key that both name. NumberOfRoutingDevices
// is left out because it is the result of a search, not a setting.
void RoutingPort::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    KnxPort::getPersistentPropertyKeys(keys);
    keys.insert({IndividualAddress, SerialNumber, MulticastAddress, NetworkInterfaceAddress, TimeToLive,
                 FilterDestination, AutoAdapt, DelayTime, IsSecure, BackboneKey});
}

// Overwrites the key instead of removing the property, so getBackboneKey still finds a vector
// afterwards.
void RoutingPort::removeSecrets()
{
    KnxPort::removeSecrets();
    setProperty(BackboneKey, BackboneKeyPlaceholder);
}

void RoutingPort::updateSecrets(const std::string&) {}

// Gives "group on interface", and for an entry of an enumeration with three devices the same text
// followed by "(3 x)". The fallbacks let it work when the group or the interface is not set.
std::string RoutingPort::getDescription() const
{
    const std::string group = getProperty(MulticastAddress, DefaultMulticastAddress).convert<std::string>();
    const std::string networkInterface =
        getProperty(NetworkInterfaceAddress, DefaultNetworkInterface).convert<std::string>();
    if (isEmpty(NumberOfRoutingDevices))
        return fmt::format("{} on {}", group, networkInterface);
    return fmt::format("{} on {} ({} x)", group, networkInterface,
                       getProperty(NumberOfRoutingDevices).convert<Poco::UInt32>());
}

} // namespace tarvo::access
