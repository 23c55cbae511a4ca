// The tunnelling port's settings without a server: defaults, metadata, secrets, saved keys, the
// server's description as settings, interface management rules that need no connection.

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "utility/PropertyMeta.h"

#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace tarvo::access;
using tarvo::knx::IpAddress;
using tarvo::knx::ServiceFamily;
using tarvo::knx::ServiceFamilyID;
using tarvo::utility::PropertyMeta;
using P = TunnelingPort;

namespace {

// Lets the tables below give versions as plain numbers. The casts cut to one octet, so a version
// must stay within 0 to 255.
ServiceFamily family(ServiceFamilyID id, unsigned version)
{
    return ServiceFamily(static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(version));
}

// The list starts out empty, so a key without enumeration values compares equal to {}, which the
// rows without slots rely on.
PropertyMeta::EnumItems enumOf(const TunnelingPort& port, const std::string& key)
{
    PropertyMeta::EnumItems items;
    PropertyMeta::getEnumValues(port, key, items);
    return items;
}

} // namespace

// No description has been read and nothing is open here, so each value comes from the constructor.
// A changed default shows up in this test first.
TEST(TunnelingPortSettings, ConstructionValues)
{
    TunnelingPort port;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.getServerPort(), 3671);
    EXPECT_EQ(port.getIpAddress(), "192.168.1.1");
    EXPECT_EQ(port.getNetworkInterface(), "0.0.0.0");
    EXPECT_FALSE(port.isNatModeUsed());
    EXPECT_EQ(port.getUserId(), 1);
    EXPECT_EQ(port.getLDataConfirmTimeout(), 1500u);
    EXPECT_EQ(port.getProperty("knx.layer").convert<unsigned int>(), 1u);
    EXPECT_EQ(port.getProperty("port.type").toString(), "knx.ip.tunneling");
    EXPECT_TRUE(port.getTunnelingSlots().empty());
    EXPECT_EQ(PropertyMeta::getDescription(port, P::RequestedTunnelIndividualAddress, ""),
              "Req. Tunnel Individual Addr.");
    EXPECT_EQ(PropertyMeta::getAdditionalDescription(port, P::RequestedTunnelIndividualAddress, ""),
              "Tunneling slots flags:\n\t- U: Usable\n\t- A: Authorized\n\t- F: Free");
    EXPECT_TRUE(PropertyMeta::isKnxIndividualAddress(port, P::TunnelIndividualAddress));
    EXPECT_EQ(PropertyMeta::getWriteableMode(port, P::TunnelIndividualAddress, 0), 2u);
    EXPECT_EQ(PropertyMeta::getWriteableMode(port, "knx.layer", 0), 3u);
    EXPECT_FALSE(PropertyMeta::isVisible(port, P::CoreVersion));
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, P::MacAddress));
    EXPECT_EQ(PropertyMeta::getFlagDescription(port, P::SupportedTransportProtocols, 1), "KNXnet/IP TCP");
    // UDP is offered even before a server has reported its transports, so the list is not empty on
    // a new port.
    EXPECT_EQ(enumOf(port, P::TransportProtocol), (PropertyMeta::EnumItems{{"KNXnet/IP UDP", 1}}));
    // Keys read from the server are not there before a description.
    EXPECT_THROW(port.getTransportProtocol(), Poco::NotFoundException);
    EXPECT_THROW(port.isTransportProtocolSupported(1), Poco::NotFoundException);
    EXPECT_THROW(port.isTunnelingServiceSecure(), Poco::NotFoundException);
    // With neither a device name nor a tunnel address set, the text is the server's address alone.
    EXPECT_EQ(port.getDescription(), "192.168.1.1");
}

// The supported transports form a bit mask, 1 for UDP and 2 for TCP. The value 3 offers both in
// that order, and 0 falls back to UDP so that a choice remains.
TEST(TunnelingPortSettings, TransportProtocolsAndTheirEnumeration)
{
    const struct
    {
        unsigned int supported;
        PropertyMeta::EnumItems items;
    } rows[] = {
        {0, {{"KNXnet/IP UDP", 1}}},
        {1, {{"KNXnet/IP UDP", 1}}},
        {2, {{"KNXnet/IP TCP", 2}}},
        {3, {{"KNXnet/IP UDP", 1}, {"KNXnet/IP TCP", 2}}},
    };
    for (const auto& row : rows)
    {
        TunnelingPort port;
        port.setProperty(P::SupportedTransportProtocols, Poco::UInt32(row.supported));
        // The function takes nothing but the port and derives the list from the stored mask, so
        // the mask must be written first.
        P::setTransportProtocolEnumValues(port);
        EXPECT_EQ(enumOf(port, P::TransportProtocol), row.items) << row.supported;
    }
    TunnelingPort port;
    port.setProperty(P::SupportedTransportProtocols, Poco::UInt32(3));
    // Protocol 0 has no bit at all, so it is not supported even when the mask is full.
    EXPECT_FALSE(port.isTransportProtocolSupported(0));
    for (unsigned int protocol : {1u, 2u, 3u})
        EXPECT_TRUE(port.isTransportProtocolSupported(protocol)) << protocol;
    // 4 lies outside the mask 3 (4 & 3 is 0), whereas 1, 2 and 3 each share a bit with it.
    EXPECT_FALSE(port.isTransportProtocolSupported(4));
}

TEST(TunnelingPortSettings, SecretsAndSavedKeys)
{
    TunnelingPort port;
    port.setPassword("pw-one");
    port.setAuthenticationCode("code-one");
    port.setKeyringId("ring");
    port.setUserId(4);
    // The password, the authentication code and the keyring id are emptied together, while the
    // user id stays because it is no secret.
    port.removeSecrets();
    EXPECT_EQ(port.getProperty(P::Password).toString(), "");
    EXPECT_EQ(port.getProperty(P::AuthenticationCode).toString(), "");
    EXPECT_EQ(port.getKeyringId(), "");
    EXPECT_EQ(port.getUserId(), 4);

    std::set<std::string> keys;
    port.getPersistentPropertyKeys(keys);
    for (const std::string* key : {&P::IpAddress, &P::ServerPort, &P::NetworkInterfaceAddress,
                                   &P::RequestedTunnelIndividualAddress, &P::UseNat, &P::AuthenticationCode,
                                   &P::Password, &P::UserId, &KnxPort::KeyringId})
        EXPECT_EQ(keys.count(*key), 1u) << *key;
    // The transport and the tunnel address follow from the server's description and the
    // connection. Saving them would bring back values that may no longer fit the server, so only
    // the requested address is kept.
    EXPECT_EQ(keys.count(P::TransportProtocol), 0u);
    EXPECT_EQ(keys.count(P::TunnelIndividualAddress), 0u);

    port.setServerPort(1234);
    // Resetting returns a changed setting to its construction value, here from 1234 to 3671.
    port.resetProperties();
    EXPECT_EQ(port.getServerPort(), 3671);
}

// Writing by key takes a value of another type, so it has to be converted, and a failed conversion
// must leave the old id in place.
TEST(TunnelingPortSettings, UserIdByKeyIsRangeChecked)
{
    TunnelingPort port;
    // 300 does not fit into one octet. A bare cast would quietly store 300 - 256 = 44, so the
    // write has to throw, and the id is still 1 afterwards.
    EXPECT_THROW(port.writeProperty(P::UserId, 300), Poco::RangeException);
    EXPECT_EQ(port.getUserId(), 1);
    port.writeProperty(P::UserId, 7);
    EXPECT_EQ(port.getUserId(), 7);
    // An empty Var holds nothing to convert, which Poco reports as an invalid access and not as a
    // range error.
    EXPECT_THROW(port.writeProperty(P::UserId, Poco::Dynamic::Var()), Poco::InvalidAccessException);
}

// The text is built from the server's address, the tunnel address in brackets and the device name,
// and parts that are not set are left out along with their spaces.
TEST(TunnelingPortSettings, DescriptionText)
{
    TunnelingPort port;
    port.setIpAddress("192.168.1.10");
    EXPECT_EQ(port.getDescription(), "192.168.1.10");
    port.setProperty(P::DeviceName, std::string("IP-IF"));
    port.setProperty(P::TunnelIndividualAddress, Poco::UInt16(0x11FA));
    EXPECT_EQ(port.getDescription(), "192.168.1.10 (1.1.250) IP-IF");
    // An address of 0 counts as no tunnel address, so the brackets disappear and 0.0.0 is never
    // shown.
    port.setProperty(P::TunnelIndividualAddress, Poco::UInt16(0));
    EXPECT_EQ(port.getDescription(), "192.168.1.10 IP-IF");
}

// The port is never opened, so the refusal rests on the stored flag alone and must come before any
// attempt to reach the server.
TEST(TunnelingPortSettings, WritesRefusedWhileManagementIsSecure)
{
    TunnelingPort port;
    port.setProperty(P::DeviceName, std::string("kept"));
    port.setProperty(P::IsManagementServiceSecure, true);
    // Only WriteLocalDeviceMgmtException is caught. An exception of another type leaves the helper
    // and fails the test, so the type is checked along with the code and text.
    const auto expectRefused = [](auto f, const std::string& text) {
        try
        {
            f();
            ADD_FAILURE() << text;
        }
        catch (const WriteLocalDeviceMgmtException& e)
        {
            EXPECT_EQ(e.code(), 0x1008);
            EXPECT_EQ(e.message(), text);
        }
    };
    expectRefused([&] { port.setDeviceName("new"); }, "DeviceName is read only when security is enabled");
    expectRefused([&] { port.setIndividualAddress(0x1101); }, "IndividualAddress is read only when security is enabled");
    expectRefused([&] { port.setProgrammingMode(true); }, "ProgrammingMode is read only when security is enabled");
    // The device name must not be stored ahead of the refusal, otherwise the port would show a
    // name the interface does not have.
    EXPECT_EQ(port.getProperty(P::DeviceName).toString(), "kept");
}

// A refused send is reported three ways: as an exception with code 0x1002, as the last error code
// and as event 0.
TEST(TunnelingPortSettings, SendingOnAClosedPortIsRefused)
{
    TunnelingPort port;
    port.enableSignals(true);
    tarvo::test::EventRecorder events(port);
    try
    {
        port.send(std::make_shared<KnxPacket>(std::vector<std::uint8_t>{0x11, 0x00, 0xBC, 0xE0, 0x11, 0xFA, 0x08,
                                                                          0x01, 0x01, 0x00, 0x81}));
        ADD_FAILURE() << "sent on a closed port";
    }
    catch (const PortOpenException& e)
    {
        EXPECT_EQ(e.code(), 0x1002);
    }
    EXPECT_EQ(port.getProperty("last_error_code").convert<int>(), 0x1002);
    EXPECT_TRUE(events.waitFor(0));
}

// Feature 3 carries the bus state, 0 raising event 7 and 1 raising event 6. Feature 6 carries the
// tunnel address. The handlers are called directly, so no connection is needed.
TEST(TunnelingPortSettings, FeatureInformationAndEventsOfTheConnections)
{
    TunnelingPort port;
    port.enableSignals(true);
    tarvo::test::EventRecorder events(port);
    const auto info = [&port](std::vector<std::uint8_t> bytes) {
        port.onTunnelingFeatureInfo(tarvo::frame::knxnetip::TunnelingFeatureBody(bytes.data(), bytes.size(),
                                                                                  tarvo::frame::Buffer::Copy));
    };
    info({0x04, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00});
    info({0x04, 0x01, 0x01, 0x00, 0x03, 0x00, 0x01});
    // The same bus state as before with a new counter: only a change is announced, so the expected
    // list holds a single 6.
    info({0x04, 0x01, 0x02, 0x00, 0x03, 0x00, 0x01});
    // The two value octets 0x11 and 0x05 are joined high octet first to 0x1105. This writes the
    // property and raises no event other than 12.
    info({0x04, 0x01, 0x03, 0x00, 0x06, 0x00, 0x11, 0x05});
    // One octet of the address is absent. The handler throws before it stores anything, so the
    // address read below is still the 0x1105 of the frame before.
    EXPECT_THROW(info({0x04, 0x01, 0x04, 0x00, 0x06, 0x00, 0x11}), Poco::Exception) << "a cut value is not read";
    EXPECT_EQ(port.getProperty(P::TunnelIndividualAddress).convert<unsigned int>(), 0x1105u);
    // Both connections report event 5, yet the port raises it once. Event 7 from the management
    // connection is passed on.
    port.onMgmtEvent(5);
    port.onTunnEvent(5);
    port.onMgmtEvent(7);
    std::vector<unsigned long> raised;
    // Events arrive on another thread, so the list is polled for at most 200 times 10 ms. It is
    // fetched anew in each round, and therefore the property events have to be filtered out each
    // time.
    for (int i = 0; i < 200 && raised.size() < 4; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        raised = events.events();
        raised.erase(std::remove(raised.begin(), raised.end(), 12ul), raised.end()); // property writes
    }
    // In order: 7 and 6 from the two bus states, 5 from the connection events and 7 from the
    // management connection. The repeated state and the address add nothing.
    EXPECT_EQ(raised, (std::vector<unsigned long>{7, 6, 5, 7}));
}

// The frame is handed over twice with only the direction and the connection changed, which shows
// that the port filters by direction before it takes over a value.
TEST(TunnelingPortSettings, OnlyAReceivedFeatureInfoOfTheConnectionCounts)
{
    TunnelingPort port;
    // Channel 0: the channel id of a connection that has not connected.
    const auto info = std::make_shared<KnxNetIpPacket>(
        std::vector<std::uint8_t>{0x06, 0x10, 0x04, 0x25, 0x00, 0x0E, 0x04, 0x00, 0x00, 0x00, 0x06, 0x00, 0x12, 0x34});
    // The fallback 0 stands in when the property is not there, so reading it before any frame was
    // accepted does not throw.
    const auto address = [&] { return port.getProperty(P::TunnelIndividualAddress, 0).convert<unsigned int>(); };
    // The second argument is the direction: 1 marks a frame as sent, 0 as received.
    port.onPacket(info, 1, port.getTunnelConnection());
    EXPECT_EQ(address(), 0u) << "a sent frame is no information of the server";
    // Channel 0 in the frame matches the id of a connection that has not connected. The value
    // octets 0x12 and 0x34 are therefore accepted and give 0x1234.
    port.onPacket(info, 0, port.getManagementConnection());
    EXPECT_EQ(address(), 0x1234u) << "either connection's own channel";
}

namespace {

/// One server description and the settings it gives.
struct DescriptionRow
{
    const char* name;
    // Core version 1 gives UDP only, version 2 adds TCP.
    unsigned coreVersion;
    unsigned tunnelingVersion;
    // Families listed here are reported as secured. One entry is enough to rule out UDP and to
    // show the credentials.
    std::vector<ServiceFamily> secure;
    // Empty means that no transport was ever set, which is not the same as UDP having been chosen:
    // with core 2 the first leads to TCP, the second stays on UDP.
    std::optional<unsigned int> transportBefore;
    // The slot address asked for before the description arrives; 0 stands for any slot.
    unsigned int requestedBefore;
    std::vector<TunnelingSlot> slots;
    // Expected
    unsigned int supported;
    unsigned int transport;
    bool nat;
    // The NAT setting is expected to be visible exactly when the credentials are not, so this one
    // column covers both.
    bool credentialsVisible;
    bool requestedVisible;
    // Equal to requestedBefore if that address is among the slots, otherwise 0.
    unsigned int requestedAfter;
    PropertyMeta::EnumItems requestedEnum;
};

// Reads only the input columns of the row. The medium status and the APDU length stay unset, so a
// test that needs them sets them on the result.
KnxNetIpDevice deviceOf(const DescriptionRow& row)
{
    KnxNetIpDevice device;
    device.setIpAddress(IpAddress(192, 168, 1, 10));
    device.setNetworkInterface(IpAddress(192, 168, 1, 2));
    device.setKnxMedium(0x02);
    device.setIndividualAddress(0x11FF);
    device.setDeviceFriendlyName("IP-IF");
    device.setSupportedServiceFamilies({family(ServiceFamilyID::Core, row.coreVersion),
                                        family(ServiceFamilyID::DeviceManagement, 1),
                                        family(ServiceFamilyID::Tunnelling, row.tunnelingVersion)});
    device.setSecureServiceFamilies(row.secure);
    device.setTunnelingSlots(row.slots);
    return device;
}

} // namespace

// Each row first puts earlier choices into a new port and then applies the description. This shows
// which choices survive and which are replaced because the server does not allow them.
TEST(TunnelingPortSettings, ServerDescriptionsAsSettings)
{
    const ServiceFamily secureTunnelling = family(ServiceFamilyID::Tunnelling, 1);
    const ServiceFamily secureManagement = family(ServiceFamilyID::DeviceManagement, 1);
    // Flags 7 has all three bits set and is shown as U A F. Flags 4 leaves only the usable bit, so
    // the label reads U !A !F.
    const std::vector<TunnelingSlot> slots{{0x11F0, 7}, {0x11F1, 4}};
    const PropertyMeta::EnumItems slotEnum{{"Any", 0}, {"1.1.240 ( U  A  F )", 0x11F0}, {"1.1.241 ( U !A !F )", 0x11F1}};
    // Security removes UDP from the mask. With core 2 that leaves 2, so a UDP choice made before
    // becomes TCP. With core 1 there was no TCP either, so the mask is 0 while the transport is
    // still set to 1. In both cases NAT is switched on.
    const DescriptionRow rows[] = {
        {"core 1, tunnelling 1, plain", 1, 1, {}, {}, 0, {}, 1, 1, false, false, false, 0, {}},
        {"core 2, plain, nothing chosen", 2, 1, {}, {}, 0, {}, 3, 2, false, false, false, 0, {}},
        {"core 2, plain, UDP chosen before", 2, 1, {}, 1u, 0, {}, 3, 1, false, false, false, 0, {}},
        {"core 2, secure tunnelling", 2, 1, {secureTunnelling}, 1u, 0, {}, 2, 2, true, true, false, 0, {}},
        {"core 1, secure management", 1, 1, {secureManagement}, {}, 0, {}, 0, 1, true, true, false, 0, {}},
        {"tunnelling 2, requested slot kept", 2, 2, {}, {}, 0x11F1, slots, 3, 2, false, false, true, 0x11F1, slotEnum},
        {"tunnelling 2, unknown request reset", 2, 2, {}, {}, 0x1109, slots, 3, 2, false, false, true, 0, slotEnum},
    };
    for (const DescriptionRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        TunnelingPort port;
        if (row.transportBefore)
            port.setTransportProtocol(*row.transportBefore);
        // Has to precede setTunnelingProperties, which compares the request with the slots: 0x11F1
        // is one of them and stays, 0x1109 is not and becomes 0, the entry "Any".
        port.setProperty(P::RequestedTunnelIndividualAddress, Poco::UInt32(row.requestedBefore));
        setTunnelingProperties(port, deviceOf(row));
        EXPECT_EQ(port.getIpAddress(), "192.168.1.10");
        EXPECT_EQ(port.getNetworkInterface(), "192.168.1.2");
        EXPECT_EQ(port.getProperty(KnxPort::IndividualAddress).convert<unsigned int>(), 0x11FFu);
        EXPECT_EQ(port.getSupportedTransportProtocols(), row.supported);
        EXPECT_EQ(port.getTransportProtocol(), row.transport);
        EXPECT_EQ(port.isNatModeUsed(), row.nat);
        EXPECT_EQ(port.isTunnelingServiceSecure() || port.isManagementServiceSecure(), !row.secure.empty());
        EXPECT_EQ(PropertyMeta::isVisible(port, P::Password), row.credentialsVisible);
        EXPECT_EQ(PropertyMeta::isVisible(port, P::UseNat), !row.credentialsVisible);
        // Only secure device management locks the name. In the row with secure tunnelling alone it
        // remains writable.
        EXPECT_EQ(PropertyMeta::isReadOnly(port, P::DeviceName), port.isManagementServiceSecure());
        EXPECT_EQ(PropertyMeta::isVisible(port, P::RequestedTunnelIndividualAddress), row.requestedVisible);
        EXPECT_EQ(port.getProperty(P::RequestedTunnelIndividualAddress).convert<unsigned int>(), row.requestedAfter);
        EXPECT_EQ(enumOf(port, P::RequestedTunnelIndividualAddress), row.requestedEnum);
        EXPECT_FALSE(enumOf(port, P::TransportProtocol).empty()) << "UDP is offered at least";
        if (row.slots.empty())
        {
            EXPECT_FALSE(port.hasPropertyKey(P::AdditionalIndividualAddresses));
            continue;
        }
        EXPECT_EQ(port.getProperty(P::AdditionalIndividualAddresses).extract<std::vector<unsigned short>>(),
                  (std::vector<unsigned short>{0x11F0, 0x11F1}));
        // Each slot is packed into 32 bits, the address in the upper half and the flags in the
        // lower: 0x11F1 with flags 4 gives 0x11F10004.
        EXPECT_EQ(port.getTunnelingSlots(), (std::vector<Poco::UInt32>{0x11F00007, 0x11F10004}));
    }
}

TEST(TunnelingPortSettings, MediumStatusAndMissingFamilies)
{
    // Only the versions, the secured families and the slots are used, through deviceOf. The
    // expected columns are filled in but not compared here.
    DescriptionRow row{"", 1, 1, {}, {}, 0, {}, 1, 1, false, false, false, 0, {}};
    KnxNetIpDevice device = deviceOf(row);
    device.setMediumStatus(0x01);
    device.setMaximalLocalAPDULength(254);
    TunnelingPort port;
    setTunnelingProperties(port, device);
    EXPECT_EQ(port.getKnxBusState(), 1u);
    EXPECT_EQ(port.getProperty(KnxPort::MaxApduLength).convert<unsigned int>(), 254u);

    TunnelingPort plain;
    // A state is stored beforehand because a description without medium status must not overwrite
    // it with a default.
    plain.setProperty(KnxPort::KnxBusState, Poco::UInt32(2));
    setTunnelingProperties(plain, deviceOf(row));
    EXPECT_EQ(plain.getKnxBusState(), 2u) << "no medium status leaves the state";

    // The whole list is replaced, so the device now reports Core and no longer tunnelling.
    device.setSupportedServiceFamilies({family(ServiceFamilyID::Core, 1)});
    TunnelingPort noTunnelling;
    EXPECT_THROW(setTunnelingProperties(noTunnelling, device), Poco::Exception);
    // The settings are written step by step, not all or nothing: the core version is already
    // stored when the absent tunnelling family makes the function throw. A caller that catches the
    // exception holds a partly updated port.
    EXPECT_EQ(noTunnelling.getProperty(P::CoreVersion).convert<unsigned int>(), 1u);
    EXPECT_FALSE(noTunnelling.hasPropertyKey(P::TunnelingVersion));
}
