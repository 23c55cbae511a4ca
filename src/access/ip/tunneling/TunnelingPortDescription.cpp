/*
 * Turns a KNXnet/IP server's self-description into the settings and metadata of a tunnelling port.
 * Data flows one way: the reader fetches a device record, setTunnelingProperties copies it into
 * the property collection, and the helpers derive the transport choice, the security-dependent
 * visibility and the slot list from it. The collection is the only shared state, and some helpers
 * read back keys written earlier in the same pass, so the order of the writes matters. Existing
 * user choices for the transport and the requested tunnel address survive only while the server
 * still offers them.
 */
#include "access/ip/tunneling/TunnelingPortDescription.h"

#include "access/core/KnxPort.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "knx/AddressFormatter.h"
#include "knx/KnxLayer.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <algorithm>

namespace tarvo::access {

namespace {

using utility::PropertyMeta;
using Family = knx::ServiceFamilyID;

constexpr unsigned int kUdp = KnxNetIpConnector::HostProtocolUdp;
constexpr unsigned int kTcp = KnxNetIpConnector::HostProtocolTcp;

/// The transport protocols a server offers: TCP from core version 2 on, UDP only to a server
/// that demands no security.
unsigned int supportedTransports(bool secure, unsigned int coreVersion)
{
    // A secure server below core version 2 gets the empty set 0, because UDP is ruled out by
    // security and TCP by the version.
    if (secure)
        return coreVersion >= 2 ? kTcp : 0;
    return coreVersion >= 2 ? (kUdp | kTcp) : kUdp;
}

/// The earlier choice when the server offers it, else TCP when offered, else UDP.
unsigned int chooseTransport(const utility::PropertyCollection& properties, unsigned int supported)
{
    if (!properties.isEmpty(TunnelingPort::TransportProtocol))
    {
        // Every bit of the earlier choice must be in the supported set. A stored UDP, for example,
        // is dropped for a secure server that offers only TCP, and TCP is chosen instead.
        const auto current = properties.getProperty(TunnelingPort::TransportProtocol).convert<unsigned int>();
        if (current != 0 && (supported & current) == current)
            return current;
    }
    return (supported & kTcp) != 0 ? kTcp : kUdp;
}

/// "1.1.240 ( U  A  F )": the slot's address and its usable, authorised and free marks.
std::string slotLabel(const TunnelingSlot& slot)
{
    // An unset mark shows "!" in place of the leading blank, so the labels stay aligned. Status
    // 0x05 (free and usable, not authorised) at 1.1.240 gives "1.1.240 ( U !A  F )".
    std::string label = knx::AddressFormatter::formatIndividualUnpadded(slot.individualAddress) + " (";
    label += (slot.status & TunnelingPort::SlotUsable) ? " U " : "!U ";
    label += (slot.status & TunnelingPort::SlotAuthorised) ? " A " : "!A ";
    label += (slot.status & TunnelingPort::SlotFree) ? " F " : "!F ";
    return label + ")";
}

// Adapts visibility and write access to the server's security. The credentials appear when either
// service is secure, but the three device settings become read-only only for secure management,
// matching the writes that TunnelingPort refuses through refuseWhenManagementSecure. The supported
// transport set must already be stored, since the transport enumeration is built from it.
void setSecurityMeta(utility::PropertyCollection& properties, bool secure, bool managementSecure,
                     bool requestedAddressVisible)
{
    TunnelingPort::setTransportProtocolEnumValues(properties);
    PropertyMeta::setVisible(properties, TunnelingPort::UseNat, !secure);
    for (const std::string* key :
         {&TunnelingPort::AuthenticationCode, &TunnelingPort::Password, &TunnelingPort::UserId})
        PropertyMeta::setVisible(properties, *key, secure);
    for (const std::string* key : {&KnxPort::IndividualAddress, &KnxPort::ProgrammingMode, &TunnelingPort::DeviceName})
        PropertyMeta::setReadOnly(properties, *key, managementSecure);
    PropertyMeta::setVisible(properties, TunnelingPort::RequestedTunnelIndividualAddress, requestedAddressVisible);
}

// Publishes the slots in three parallel forms, all in the server's order: plain addresses, packed
// address and status words, and labelled choices for the requested address.
void setSlots(utility::PropertyCollection& properties, const KnxNetIpDevice::TunnelingSlots& slots)
{
    std::vector<unsigned short> addresses;
    std::vector<Poco::UInt32> values;
    // "Any" with value 0 comes first, so the enumeration has an entry even when the server reports
    // no slots.
    PropertyMeta::EnumItems items{{"Any", 0}};
    for (const TunnelingSlot& slot : slots)
    {
        addresses.push_back(slot.individualAddress);
        // The address fills the upper 16 bits and the status the lower ones: 1.1.240 (0x11F0) with
        // status 7 becomes 0x11F00007. Widening before the shift keeps addresses from 0x8000 up
        // out of a sign bit.
        values.push_back((Poco::UInt32(slot.individualAddress) << 16) | slot.status);
        items.emplace_back(slotLabel(slot), slot.individualAddress);
    }
    properties.setProperty(TunnelingPort::AdditionalIndividualAddresses, addresses);
    properties.setProperty(TunnelingPort::TunnelingSlots, values);
    const auto requested =
        properties.getProperty(TunnelingPort::RequestedTunnelIndividualAddress, 0).convert<unsigned int>();
    // A requested address left over from another server or an older slot list falls back to 0,
    // "Any", so the value stays within the enumeration set below. With no slots none_of is true,
    // which gives the same reset.
    if (std::none_of(slots.begin(), slots.end(),
                     [requested](const TunnelingSlot& slot) { return slot.individualAddress == requested; }))
        properties.setProperty(TunnelingPort::RequestedTunnelIndividualAddress, Poco::Int32(0));
    PropertyMeta::setEnumValues(properties, TunnelingPort::RequestedTunnelIndividualAddress, items);
}

} // namespace

unsigned int supportedTunnelingLayers(const utility::PropertyCollection& settings)
{
    // A missing routing flag counts as no routing and so allows both layers; the flag has to be
    // written before this is asked.
    if (settings.getProperty(TunnelingPort::IsRoutingServiceSupported, false).convert<bool>())
        return knx::KnxLayer::LinkLayer;
    return knx::KnxLayer::LinkLayer | knx::KnxLayer::Busmonitor;
}

void setTunnelingProperties(utility::PropertyCollection& properties, const KnxNetIpDevice& device)
{
    properties.setProperty(TunnelingPort::IpAddress, device.getIpAddress().toString());
    properties.setProperty(TunnelingPort::NetworkInterfaceAddress, device.getNetworkInterface().toString());
    properties.setProperty(KnxPort::MediaTypes, Poco::UInt8(device.getKnxMedium()));
    properties.setProperty(KnxPort::IndividualAddress, Poco::UInt16(device.getIndividualAddress()));
    properties.setProperty(TunnelingPort::DeviceName, device.getDeviceFriendlyName());
    properties.setProperty(TunnelingPort::MacAddress, device.getMacAddress().toVector());
    properties.setProperty(KnxPort::SerialNumber, device.getSerialNumber().toVector());
    properties.setProperty(KnxPort::ProgrammingMode, device.isProgrammingModeOn());
    // The medium status, APDU length and device descriptor are optional in the record. When one is
    // absent its key is left alone, so a value from an earlier read stays.
    if (const auto& status = device.getMediumStatus())
        properties.setProperty(KnxPort::KnxBusState,
                               Poco::UInt32((*status & 0x01) ? KnxPort::KnxBusStates::Disconnected
                                                             : KnxPort::KnxBusStates::Connected));
    if (const auto& length = device.getMaximalLocalAPDULength())
        properties.setProperty(KnxPort::MaxApduLength, Poco::UInt16(*length));
    if (const auto& descriptor = device.getDeviceDescriptorType0())
        properties.setProperty(KnxPort::MaskVersion, Poco::UInt16(*descriptor));
    properties.setProperty(TunnelingPort::IsRoutingServiceSupported, device.isServiceSupported(Family::Routing));
    // The support test comes first because asking the version of a family that the record lacks
    // fails; a server without device management simply gets false here.
    properties.setProperty(KnxPort::IsTLLSupported, device.isServiceSupported(Family::DeviceManagement) &&
                                                        device.getServiceVersion(Family::DeviceManagement) > 1);
    const unsigned int coreVersion = device.getServiceVersion(Family::Core);
    properties.setProperty(TunnelingPort::CoreVersion, Poco::UInt32(coreVersion));
    const unsigned int tunnelingVersion = device.getServiceVersion(Family::Tunnelling);
    properties.setProperty(TunnelingPort::TunnelingVersion, Poco::UInt32(tunnelingVersion));
    properties.setProperty(TunnelingPort::IsSecuritySupported, device.isServiceSupported(Family::Security));
    const bool tunnelingSecure = device.isSecureServiceSupported(Family::Tunnelling);
    const bool managementSecure = device.isSecureServiceSupported(Family::DeviceManagement);
    properties.setProperty(TunnelingPort::IsTunnelingServiceSecure, tunnelingSecure);
    properties.setProperty(TunnelingPort::IsManagementServiceSecure, managementSecure);

    const bool secure = tunnelingSecure || managementSecure;
    // Secure servers force NAT mode on, and setSecurityMeta hides the setting. For other servers
    // the user's value is kept.
    if (secure)
        properties.setProperty(TunnelingPort::UseNat, true);
    const unsigned int supported = supportedTransports(secure, coreVersion);
    // Stored before setSecurityMeta runs, which builds the transport enumeration from this key.
    properties.setProperty(TunnelingPort::SupportedTransportProtocols, Poco::UInt32(supported));
    properties.setProperty(TunnelingPort::TransportProtocol, Poco::UInt32(chooseTransport(properties, supported)));

    // Slots are taken only from tunnelling version 2 on. Below that the requested address is
    // hidden and its enumeration emptied, so no choices from a previously described server remain.
    if (tunnelingVersion < 2)
    {
        setSecurityMeta(properties, secure, managementSecure, false);
        PropertyMeta::setEnumValues(properties, TunnelingPort::RequestedTunnelIndividualAddress, {});
        return;
    }
    setSecurityMeta(properties, secure, managementSecure, true);
    setSlots(properties, device.getTunnelingSlots());
}

void readPropertiesViaDeviceDescription(utility::PropertyCollection& properties, const std::string& networkInterface,
                                        const std::string& ipAddress, unsigned short port)
{
    // The whole description is read before the first key is written, so a failed read leaves the
    // properties as they were.
    KnxNetIpDeviceDescriptionReader reader(networkInterface);
    setTunnelingProperties(properties, reader.readAllDescriptions(ipAddress, port));
}

} // namespace tarvo::access
