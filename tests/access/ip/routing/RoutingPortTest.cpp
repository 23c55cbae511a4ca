/*
 * Checks a RoutingPort that is created but not opened: its settings and their metadata, how it
 * packs a telegram into a KNXnet/IP frame, and which received telegrams it lets through. The
 * settings tests write through setters or by property key and read the result back. The wrapping,
 * adapting and filter tests are tables: helpers build raw cEMI octets, a row's octets go into a
 * KnxPacket, one port method is called and its answer is compared with the row. No port is shared
 * between tests, so a changed setting cannot leak from one to the next.
 */
#include "access/core/AccessPortException.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "knx/Maker.h"
#include "utility/PropertyMeta.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;
using utility::PropertyMeta;

TEST(RoutingPortSettings, NewPortHasTheRoutingDefaults)
{
    RoutingPort port;
    EXPECT_EQ("224.0.23.12", port.getMulticastAddress());
    EXPECT_EQ("0.0.0.0", port.getNetworkInterface());
    EXPECT_EQ(16u, port.getTimeToLive());
    EXPECT_TRUE(port.isFilterDestinationEnabled());
    EXPECT_TRUE(port.isAutoAdapt());
    EXPECT_EQ(20u, port.getDelayTime());
    EXPECT_EQ(0xFF12u, port.getIndividualAddress());
    EXPECT_EQ(0x20u, port.getMediaTypes());
    EXPECT_EQ(0xFFFEu, port.getMaskVersion());
    EXPECT_EQ(254u, port.getMaxApduLength());
    EXPECT_EQ(knx::Maker::ManufacturerCode, port.getManufacturerId());
    EXPECT_EQ("knx.ip.routing", port.getConnectorType());
    EXPECT_EQ("KNXnet/IP Routing", port.getProperty(access::AccessPort::PortTypeDescription).convert<std::string>());
    std::vector<std::uint8_t> serial;
    port.getSerialNumber(serial);
    ASSERT_EQ(6u, serial.size());
    EXPECT_EQ(RoutingPort::DefaultSerialNumber, serial);
    // The first two octets of the serial number hold the manufacturer code, high octet first, so
    // the default serial number and the code must be changed together.
    EXPECT_EQ(knx::Maker::ManufacturerCode, (serial[0] << 8) | serial[1]);
    EXPECT_EQ(16u, port.getBackboneKey().size());
    EXPECT_FALSE(port.isSecure());
    EXPECT_TRUE(port.isEmpty(RoutingPort::NumberOfRoutingDevices));
}

TEST(RoutingPortSettings, MetadataOfTheRoutingKeys)
{
    RoutingPort port;
    // The last argument is the fallback for a key without metadata. An empty fallback makes a
    // missing description fail the comparison instead of passing unnoticed.
    EXPECT_EQ("Multicast Address", PropertyMeta::getDescription(port, RoutingPort::MulticastAddress, ""));
    EXPECT_EQ("Filter Destination IA", PropertyMeta::getDescription(port, RoutingPort::FilterDestination, ""));
    EXPECT_EQ("Number of routing devices", PropertyMeta::getDescription(port, RoutingPort::NumberOfRoutingDevices, ""));
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, RoutingPort::NumberOfRoutingDevices));
    EXPECT_FALSE(PropertyMeta::isReadOnly(port, access::KnxPort::SerialNumber));
    for (const std::string* key : {&RoutingPort::AutoAdapt, &RoutingPort::DelayTime, &RoutingPort::IsSecure,
                                   &RoutingPort::BackboneKey, &access::KnxPort::IsTLLSupported})
        EXPECT_FALSE(PropertyMeta::isVisible(port, *key)) << *key;
    // The fallback 0 differs from both expected modes, so a key without a stored mode fails here.
    EXPECT_EQ(3u, PropertyMeta::getWriteableMode(port, access::KnxPort::Layer, 0));
    EXPECT_EQ(1u, PropertyMeta::getWriteableMode(port, RoutingPort::MulticastAddress, 0));
    EXPECT_NE(std::string::npos,
              PropertyMeta::getAdditionalDescription(port, RoutingPort::FilterDestination, "").find("\t- route all"));
}

TEST(RoutingPortSettings, SettersStoreUncheckedAndTheSameGroupChangesNothing)
{
    RoutingPort port;
    std::vector<std::string> modified;
    // The listener records just the key of each change. The scoped connection is declared after
    // the vector and so is cut before the vector is destroyed.
    boost::signals2::scoped_connection connection = port.getModifiedSignal().connect(
        [&modified](const std::string& key, const Poco::Dynamic::Var&) { modified.push_back(key); });

    port.setMulticastAddress("224.0.23.12");
    EXPECT_TRUE(modified.empty()) << "the stored text again";
    // The setter does not check that the text is an address. The text is stored and signalled like
    // any other, so a caller cannot rely on the setter to reject a wrong group.
    port.setMulticastAddress("not a group");
    EXPECT_EQ(std::vector<std::string>{RoutingPort::MulticastAddress}, modified);
    EXPECT_EQ("not a group", port.getMulticastAddress());

    port.setBackboneKey({1, 2, 3});
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), port.getBackboneKey());
    // Emptied so that the next check sees just the second write of the same key, which must not
    // signal.
    modified.clear();
    port.setBackboneKey({1, 2, 3});
    EXPECT_TRUE(modified.empty());

    // A write by key converts to the type of the property: the integer 224 becomes the text "224".
    // extract() does no conversion and throws on another type, so it proves that a string was
    // stored. A text cannot become an octet vector, hence the exception for the backbone key.
    port.writeProperty(RoutingPort::MulticastAddress, 224);
    EXPECT_EQ("224", port.getProperty(RoutingPort::MulticastAddress).extract<std::string>());
    EXPECT_THROW(port.writeProperty(RoutingPort::BackboneKey, std::string("key")), Poco::BadCastException);

    port.setSecure(true);
    EXPECT_FALSE(port.isSecure());
    port.setIndividualAddress(0x1203);
    EXPECT_EQ(0x1203u, port.getIndividualAddress());

    // Written as try and catch because the code and the message are checked as well as the type.
    // FAIL() returns from the test, so a write that goes through cannot reach the checks in the
    // handler.
    try
    {
        port.setManufacturerId(0x0101);
        FAIL() << "the manufacturer id was written";
    }
    catch (const access::WriteLocalDeviceMgmtException& e)
    {
        EXPECT_EQ(4104, e.code());
        EXPECT_EQ("Manufacturer id is read only", e.message());
    }
}

TEST(RoutingPortSettings, SecretsPersistentKeysAndReset)
{
    RoutingPort port;
    port.setBackboneKey(std::vector<std::uint8_t>(16, 0x5A));
    port.setKeyringId("project");
    // Removing the secrets leaves a placeholder in the backbone key and an empty keyring id, so
    // both getters stay usable afterwards.
    port.removeSecrets();
    EXPECT_EQ(RoutingPort::BackboneKeyPlaceholder, port.getBackboneKey());
    EXPECT_EQ("", port.getKeyringId());

    std::set<std::string> keys;
    port.getPersistentPropertyKeys(keys);
    // Tests membership only. The port may list further persistent keys without failing, but
    // dropping one of these would lose that setting when the properties are saved.
    for (const std::string* key :
         {&RoutingPort::MulticastAddress, &RoutingPort::NetworkInterfaceAddress, &RoutingPort::TimeToLive,
          &RoutingPort::FilterDestination, &RoutingPort::AutoAdapt, &RoutingPort::DelayTime, &RoutingPort::IsSecure,
          &RoutingPort::BackboneKey, &access::KnxPort::IndividualAddress, &access::KnxPort::SerialNumber,
          &access::KnxPort::Layer})
        EXPECT_EQ(1u, keys.count(*key)) << *key;

    // All three values differ from the defaults 16, 20 and true, otherwise the reset could not be
    // seen.
    port.setTimeToLive(3);
    port.setDelayTime(0);
    port.setAutoAdapt(false);
    port.resetProperties();
    EXPECT_EQ(16u, port.getTimeToLive());
    EXPECT_EQ(20u, port.getDelayTime());
    EXPECT_TRUE(port.isAutoAdapt());
}

TEST(RoutingPortSettings, DescriptionWithAndWithoutARoutingDeviceCount)
{
    RoutingPort port;
    EXPECT_EQ("224.0.23.12 on 0.0.0.0", port.getDescription());
    port.setNetworkInterface("10.1.2.3");
    // The count is empty on a new port and the description then has no suffix. Once it is set, "
    // (2 x)" is appended after the interface.
    port.setProperty(RoutingPort::NumberOfRoutingDevices, 2);
    EXPECT_EQ("224.0.23.12 on 10.1.2.3 (2 x)", port.getDescription());
}

TEST(RoutingPortSettings, FactoryListsRoutingFirst)
{
    const std::vector<std::string> labels = access::AccessPortFactory::instance().getAccessPortTypes();
    // Must stop the test here, since front() and back() on an empty vector are undefined. Only the
    // first and last places are fixed; the order between them is left open.
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ("knx.ip.routing", labels.front());
    EXPECT_EQ("mock", labels.back());
    const auto port = access::AccessPortFactory::instance().create("knx.ip.routing");
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<RoutingPort>(port));
}

// Which service type carries a telegram.

/// An APDU of a 10-bit APCI from its TPCI octet.
Bytes apdu10(std::uint16_t apci, const Bytes& rest)
{
    // The two high bits of the APCI share the first octet with the TPCI, which stays 0 here. 0x1C8
    // becomes 01 C8 and 0x3F1 becomes 03 F1.
    Bytes bytes{static_cast<std::uint8_t>(apci >> 8), static_cast<std::uint8_t>(apci & 0xFF)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes systemNetworkParameterRead(std::uint16_t objectType, std::uint16_t pid, const Bytes& testInfo)
{
    // The PID takes 12 bits and is followed by four zero bits, so PID 11 (0x00B) is written as 00
    // B0. With object type 0 and test info 01 the whole APDU is 01 C8 00 00 00 B0 01.
    Bytes rest{static_cast<std::uint8_t>(objectType >> 8), static_cast<std::uint8_t>(objectType & 0xFF),
               static_cast<std::uint8_t>(pid >> 4), static_cast<std::uint8_t>((pid & 0x0F) << 4)};
    rest.insert(rest.end(), testInfo.begin(), testInfo.end());
    return cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x1C8, rest));
}

Bytes secured(std::uint8_t scf)
{
    // The security control field directly follows the APCI. The rows differ in this octet alone,
    // so the zeros behind it have no part in the different results.
    Bytes rest{scf};
    rest.insert(rest.end(), 6 + 2 + 4, 0x00); // sequence number, data, authentication code
    return cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3F1, rest));
}

TEST(RoutingPortWrapping, ServiceTypePerTelegram)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        std::uint16_t serviceType;
    };
    // Control field 1 decides first: bit 0x10 is clear in 0xAC, which marks a system broadcast,
    // and set in 0xBC. The rows with 0xB0 are plain broadcasts that are moved to the system
    // broadcast service only because of their APDU. Names starting with "..." vary the row above
    // in one detail. In the secured rows 0x98 is tool access (0x80), algorithm 1 (0x10), system
    // broadcast (0x08) and service 0; clearing one of the three flags or choosing service 1 gives
    // an ordinary indication.
    const Case cases[] = {
        {"group telegram", groupWrite(0x11, 0xBC), RoutingIndication},
        {"system broadcast", groupWrite(0x11, 0xAC), RoutingSystemBroadcast},
        {"broadcast without APDU", cemi(0x11, 0xB0, 0xE0, 0, 0, {0x00}), RoutingIndication},
        {"system network parameter read of PID 11, test 01", systemNetworkParameterRead(0, 11, {0x01}),
         RoutingSystemBroadcast},
        {"... test 02", systemNetworkParameterRead(0, 11, {0x02}), RoutingIndication},
        {"... two octets of test info", systemNetworkParameterRead(0, 11, {0x01, 0x00}), RoutingIndication},
        {"... object type 1", systemNetworkParameterRead(1, 11, {0x01}), RoutingIndication},
        {"... PID 12", systemNetworkParameterRead(0, 12, {0x01}), RoutingIndication},
        {"domain address serial number write", cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3EE, Bytes(10, 0x01))),
         RoutingSystemBroadcast},
        {"... cut", cemi(0x11, 0xB0, 0xE0, 0, 0, apdu10(0x3EE, Bytes(3, 0x01))), RoutingIndication},
        {"secured, tool access, algorithm 1, system broadcast, S-A_Data", secured(0x98), RoutingSystemBroadcast},
        {"secured, service 2", secured(0x9A), RoutingSystemBroadcast},
        {"secured, bit 2 not looked at", secured(0x9C), RoutingSystemBroadcast},
        {"secured, service 1", secured(0x99), RoutingIndication},
        {"secured, no tool access", secured(0x18), RoutingIndication},
        {"secured, algorithm 0", secured(0x88), RoutingIndication},
        {"secured, not a system broadcast", secured(0x90), RoutingIndication},
        {"local management", hex("FC 00 0B 01 01 10 01"), RoutingIndication},
        {"shorter than a link frame", hex("11 00 BC E0"), RoutingIndication},
        {"empty", {}, RoutingIndication},
    };
    RoutingPort port;
    for (const Case& c : cases)
    {
        const auto frame = port.wrapKnxPacket(std::make_shared<KnxPacket>(c.telegram));
        const Bytes& bytes = frame->getBuffer();
        // The KNXnet/IP header adds six octets and the telegram follows unchanged: a group write
        // of 11 octets gives 17, an empty telegram gives the bare header. A wrong size ends the
        // test, so later rows are not run.
        ASSERT_EQ(6 + c.telegram.size(), bytes.size()) << c.name;
        EXPECT_EQ(hexText(ScriptedRouter::frame(c.serviceType, c.telegram)), hexText(bytes)) << c.name;
    }
}

TEST(RoutingPortAdapting, TelegramsGoOutAsLDataInd)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        Bytes adapted;
    };
    // Adapting sets the message code to 0x29 and bit 0x20 in control field 1, so 0x9C becomes 0xBC
    // and 0x90 becomes 0xB0. The source is replaced only when it is 0. Telegrams that are not link
    // frames, or are too short to be one, come back as they were.
    const Case cases[] = {
        {"L_Data.req from 0 gets the port's address and the repeat flag", groupWrite(0x11, 0x9C, 0x0000),
         groupWrite(0x29, 0xBC, 0xFF12)},
        {"L_Data.req with a source keeps it", groupWrite(0x11, 0x9C, 0x1105), groupWrite(0x29, 0xBC, 0x1105)},
        {"L_Data.ind", groupWrite(0x29, 0x90, 0x0000), groupWrite(0x29, 0xB0, 0xFF12)},
        {"L_Raw.req", groupWrite(0x10, 0x9C, 0x1105), groupWrite(0x29, 0xBC, 0x1105)},
        {"local management unchanged", hex("FC 00 0B 01 01 10 01"), hex("FC 00 0B 01 01 10 01")},
        {"cut telegram unchanged", hex("11 00 BC"), hex("11 00 BC")},
    };
    RoutingPort port;
    for (const Case& c : cases)
    {
        const auto adapted = port.createAdaptedTelegram(std::make_shared<KnxPacket>(c.telegram));
        EXPECT_EQ(hexText(c.adapted), hexText(adapted->getBuffer())) << c.name;
    }
}

// What the link layer lets in.

Bytes withAdditionalInfo(const Bytes& info, std::uint8_t controlField1)
{
    // Octet 1 is the length of the additional information, which is inserted right behind it and
    // pushes control field 1 back. With BE 00 the frame starts 29 02 BE 00 BC E0.
    Bytes telegram = groupWrite(0x29, controlField1);
    telegram[1] = static_cast<std::uint8_t>(info.size());
    telegram.insert(telegram.begin() + 2, info.begin(), info.end());
    return telegram;
}

TEST(RoutingPortReceiveFilter, LinkLayerRoutesOrdinaryTelegramsForItself)
{
    struct Case
    {
        const char* name;
        Bytes telegram;
        bool filterDestination;
        bool route;
    };
    // Each rejected control field differs from an accepted one in a few bits: 0xBE sets 0x02, 0xBD
    // sets 0x01 and 0xAC clears 0x10. Control field 2 of 0x60 marks an individual destination,
    // which must be 0xFF12, the port's default address, unless the filter is off. In the last two
    // rows the first information octet would give the opposite answer if it were read as control
    // field 1, so the offset must include the information length.
    const Case cases[] = {
        {"group, 0xBC", groupWrite(0x29, 0xBC), true, true},
        {"group, 0xB0", groupWrite(0x29, 0xB0), true, true},
        {"group, acknowledge request 0xBE", groupWrite(0x29, 0xBE), true, false},
        {"system broadcast 0xAC", groupWrite(0x29, 0xAC), true, false},
        {"confirm flag 0xBD", groupWrite(0x29, 0xBD), true, false},
        {"individual, to the port", cemi(0x29, 0xB0, 0x60, 0x1105, 0xFF12, {0x00, 0x81}), true, true},
        {"individual, to another", cemi(0x29, 0xB0, 0x60, 0x1105, 0x1106, {0x00, 0x81}), true, false},
        {"individual, to another, filter off", cemi(0x29, 0xB0, 0x60, 0x1105, 0x1106, {0x00, 0x81}), false, true},
        {"broadcast", cemi(0x29, 0xB0, 0xE0, 0x1105, 0x0000, {0x00, 0x81}), true, true},
        {"L_Data.req", groupWrite(0x11, 0xBC), true, false},
        {"cut", hex("29 00 BC E0 11"), true, false},
        {"additional information, control field 1 behind it 0xBC", withAdditionalInfo(hex("BE 00"), 0xBC), true,
         true},
        {"additional information, control field 1 behind it 0xBE", withAdditionalInfo(hex("10 00"), 0xBE), true,
         false},
    };
    for (const Case& c : cases)
    {
        RoutingPort port;
        port.setFilterDestination(c.filterDestination);
        EXPECT_EQ(c.route, port.shouldRoute(std::make_shared<KnxPacket>(c.telegram))) << c.name;
    }
}

TEST(RoutingPortReceiveFilter, RawModeRoutesEverything)
{
    RoutingPort port;
    // Layer 4 switches the checks off: telegrams the link layer rejects pass, even one of two
    // octets.
    port.setLayer(4);
    for (const Bytes& telegram : {groupWrite(0x29, 0xBE), groupWrite(0x29, 0xAC), hex("29 00")})
        EXPECT_TRUE(port.shouldRoute(std::make_shared<KnxPacket>(telegram))) << hexText(telegram);
    EXPECT_THROW(port.setLayer(2), access::UnsupportedLayerException) << "busmonitor";
}

} // namespace
} // namespace tarvo::test::routing
