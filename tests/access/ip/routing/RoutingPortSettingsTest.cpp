/*
 * Checks the routing port's properties without opening it: defaults, metadata, setters with their
 * change signal, persistence and reset. Values go in through typed setters or the generic property
 * calls and are read back either way, so both have to agree on key and type. The last test creates
 * the port through the factory by its type label.
 */
#include "access/core/AccessPortException.h"
#include "access/core/AccessPortFactory.h"
#include "access/ip/routing/RoutingPort.h"
#include "knx/Maker.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

namespace tarvo::test::routing {
namespace {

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
    const std::vector<std::uint8_t> serial = port.getSerialNumber();
    ASSERT_EQ(6u, serial.size());
    EXPECT_EQ(RoutingPort::DefaultSerialNumber, serial);
    // The first two octets of the default serial number are the manufacturer code, high octet
    // first, so changing one means changing the other.
    EXPECT_EQ(knx::Maker::ManufacturerCode, (serial[0] << 8) | serial[1]);
    EXPECT_EQ(16u, port.getBackboneKey().size());
    EXPECT_FALSE(port.isSecure());
    // The count has no default. It stays empty until something sets it, and the description
    // depends on that.
    EXPECT_TRUE(port.isEmpty(RoutingPort::NumberOfRoutingDevices));
}

TEST(RoutingPortSettings, MetadataOfTheRoutingKeys)
{
    RoutingPort port;
    EXPECT_EQ("Multicast Address", PropertyMeta::getDescription(port, RoutingPort::MulticastAddress, ""));
    EXPECT_EQ("Filter Destination IA", PropertyMeta::getDescription(port, RoutingPort::FilterDestination, ""));
    EXPECT_EQ("Number of routing devices", PropertyMeta::getDescription(port, RoutingPort::NumberOfRoutingDevices, ""));
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, RoutingPort::NumberOfRoutingDevices));
    EXPECT_FALSE(PropertyMeta::isReadOnly(port, access::KnxPort::SerialNumber));
    for (const std::string* key : {&RoutingPort::AutoAdapt, &RoutingPort::DelayTime, &RoutingPort::IsSecure,
                                   &RoutingPort::BackboneKey, &access::KnxPort::IsTLLSupported})
        EXPECT_FALSE(PropertyMeta::isVisible(port, *key)) << *key;
    EXPECT_EQ(3u, PropertyMeta::getWriteableMode(port, access::KnxPort::Layer, 0));
    EXPECT_EQ(1u, PropertyMeta::getWriteableMode(port, RoutingPort::MulticastAddress, 0));
    EXPECT_NE(std::string::npos,
              PropertyMeta::getAdditionalDescription(port, RoutingPort::FilterDestination, "").find("\t- route all"));
}

TEST(RoutingPortSettings, SettersStoreUncheckedAndTheSameGroupChangesNothing)
{
    RoutingPort port;
    std::vector<std::string> modified;
    boost::signals2::scoped_connection connection = port.getModifiedSignal().connect(
        [&modified](const std::string& key, const Poco::Dynamic::Var&) { modified.push_back(key); });

    // Writing the value that is already stored raises no change signal, so listeners are not told
    // of a change that did not happen.
    port.setMulticastAddress("224.0.23.12");
    EXPECT_TRUE(modified.empty()) << "the stored text again";
    // The setter takes any text and signals it. A text that is no address is refused only when the
    // port is opened.
    port.setMulticastAddress("not a group");
    EXPECT_EQ(std::vector<std::string>{RoutingPort::MulticastAddress}, modified);
    EXPECT_EQ("not a group", port.getMulticastAddress());

    port.setBackboneKey({1, 2, 3});
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), port.getBackboneKey());
    // The first write of the key was signalled, so the list is emptied to leave only what the
    // repeated write adds.
    modified.clear();
    port.setBackboneKey({1, 2, 3});
    EXPECT_TRUE(modified.empty());

    // A number written to a text property is converted on the way in. extract() demands the exact
    // stored type, where convert() would also accept a stored integer. The key has no such
    // conversion from text, so that write throws.
    port.writeProperty(RoutingPort::MulticastAddress, 224);
    EXPECT_EQ("224", port.getProperty(RoutingPort::MulticastAddress).extract<std::string>());
    EXPECT_THROW(port.writeProperty(RoutingPort::BackboneKey, std::string("key")), Poco::BadCastException);

    // isSecure() stays false after this call, although the loopback tests show that an open after
    // the same call is refused. It does not tell whether the setting was made.
    port.setSecure(true);
    EXPECT_FALSE(port.isSecure());
    port.setIndividualAddress(0x1203);
    EXPECT_EQ(0x1203u, port.getIndividualAddress());

    try
    {
        // The setter exists but throws, and FAIL() is reached only if it returns.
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
    // The key is replaced by a placeholder rather than removed, while the keyring id becomes
    // empty.
    port.removeSecrets();
    EXPECT_EQ(RoutingPort::BackboneKeyPlaceholder, port.getBackboneKey());
    EXPECT_EQ("", port.getKeyringId());

    std::set<std::string> keys;
    port.getPersistentPropertyKeys(keys);
    // Each of these has to be present, but further persistent keys would not fail the test.
    for (const std::string* key :
         {&RoutingPort::MulticastAddress, &RoutingPort::NetworkInterfaceAddress, &RoutingPort::TimeToLive,
          &RoutingPort::FilterDestination, &RoutingPort::AutoAdapt, &RoutingPort::DelayTime, &RoutingPort::IsSecure,
          &RoutingPort::BackboneKey, &access::KnxPort::IndividualAddress, &access::KnxPort::SerialNumber,
          &access::KnxPort::Layer})
        EXPECT_EQ(1u, keys.count(*key)) << *key;

    // All three differ from the defaults 16, 20 and true, so the checks after the reset cannot
    // pass by chance.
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
    // Set by hand here; the enumerator writes the same key into its entries. The suffix with the
    // count appears only once the property has a value.
    port.setProperty(RoutingPort::NumberOfRoutingDevices, 2);
    EXPECT_EQ("224.0.23.12 on 10.1.2.3 (2 x)", port.getDescription());
}

// The position in the list matters: routing has to come first and the mock last, so another port
// type belongs between them. The cast gives null if the label creates a different class.
TEST(RoutingPortSettings, FactoryListsRoutingFirst)
{
    const std::vector<std::string> labels = access::AccessPortFactory::instance().getAccessPortTypes();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ("knx.ip.routing", labels.front());
    EXPECT_EQ("mock", labels.back());
    const auto port = access::AccessPortFactory::instance().create("knx.ip.routing");
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<RoutingPort>(port));
}

} // namespace
} // namespace tarvo::test::routing
