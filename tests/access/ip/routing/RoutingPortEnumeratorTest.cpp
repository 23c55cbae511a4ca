// The routing port enumerator over device records and over the answers of a search.

#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "utility/PropertyCollection.h"

#include "support/FakeKnxNetIpServer.h"
#include "support/KnxdNamespace.h"
#include "support/LogCapture.h"

#include <Poco/Types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

using namespace tarvo::access;
using tarvo::knx::IpAddress;
using tarvo::knx::ServiceFamily;
using tarvo::knx::ServiceFamilyID;
using tarvo::test::LogCapture;
using tarvo::utility::PropertyCollection;

namespace {

// The medium decides whether a record without the routing service family still counts: with kIp it
// does, with kTp it does not.
constexpr std::uint8_t kTp = 0x02;
constexpr std::uint8_t kIp = 0x20;

// Builds a record from the four values that decide its entry. The device address is the same in
// every record, so records built from equal arguments are identical, and the three equal routers
// below still have to count as three.
KnxNetIpDevice device(const std::string& group, const std::string& networkInterface, std::uint8_t medium,
                      bool routingFamily)
{
    KnxNetIpDevice record;
    record.setIpAddress(IpAddress(192, 168, 1, 50));
    record.setNetworkInterface(IpAddress(networkInterface));
    record.setRoutingMulticastAddress(IpAddress(group));
    record.setKnxMedium(medium);
    // Core and Tunnelling are in every record, so the routing family is the only difference that
    // the flag makes.
    std::vector<ServiceFamily> families{{static_cast<std::uint8_t>(ServiceFamilyID::Core), 1},
                                        {static_cast<std::uint8_t>(ServiceFamilyID::Tunnelling), 1}};
    if (routingFamily)
        families.emplace_back(static_cast<std::uint8_t>(ServiceFamilyID::Routing), 1);
    record.setSupportedServiceFamilies(families);
    return record;
}

// The medium is kTp, so such a record counts because of its routing family and not because of its
// medium.
KnxNetIpDevice router(const std::string& group, const std::string& networkInterface)
{
    return device(group, networkInterface, kTp, true);
}

// (group, interface, count) of each entry, in order.
using Entry = std::tuple<std::string, std::string, Poco::UInt32>;

// Flattens each entry into a tuple, so that a whole list is compared at once, order and counts
// included. A wrong port type is reported by EXPECT_EQ without stopping the loop, and the
// remaining entries are still collected.
std::vector<Entry> entriesOf(const std::vector<PropertyCollection>& list)
{
    std::vector<Entry> entries;
    for (const PropertyCollection& entry : list)
    {
        EXPECT_EQ(entry.getProperty("port.type").convert<std::string>(), "knx.ip.routing");
        entries.emplace_back(entry.getProperty(RoutingPort::MulticastAddress).convert<std::string>(),
                             entry.getProperty(RoutingPort::NetworkInterfaceAddress).convert<std::string>(),
                             entry.getProperty(RoutingPortEnumerator::NumberOfRoutingDevices).convert<Poco::UInt32>());
    }
    return entries;
}

} // namespace

TEST(RoutingPortEnumerator, GroupsDevicesByGroupAndInterface)
{
    struct Case
    {
        const char* what;
        std::vector<KnxNetIpDevice> devices;
        std::vector<Entry> expected;
    };
    const std::vector<Case> cases{
        {"no device", {}, {}},
        {"three routers through one interface",
         {router("224.0.23.12", "10.0.0.5"), router("224.0.23.12", "10.0.0.5"), router("224.0.23.12", "10.0.0.5")},
         {{"224.0.23.12", "10.0.0.5", 3}}},
        {"the same routers through two interfaces",
         {router("224.0.23.12", "10.0.0.5"), router("224.0.23.12", "192.168.1.20"),
          router("224.0.23.12", "10.0.0.5"), router("224.0.23.12", "192.168.1.20")},
         {{"224.0.23.12", "10.0.0.5", 2}, {"224.0.23.12", "192.168.1.20", 2}}},
        {"ordered by group, then by interface",
         {router("239.192.1.1", "10.0.0.5"), router("224.0.23.12", "192.168.1.20"), router("224.0.23.12", "10.0.0.5")},
         {{"224.0.23.12", "10.0.0.5", 1}, {"224.0.23.12", "192.168.1.20", 1}, {"239.192.1.1", "10.0.0.5", 1}}},
        {"a TP interface without routing is skipped", {device("224.0.23.12", "10.0.0.5", kTp, false)}, {}},
        {"an IP device counts without the routing family",
         {device("224.0.23.12", "10.0.0.5", kIp, false)},
         {{"224.0.23.12", "10.0.0.5", 1}}},
        {"a routing family without a multicast group is skipped",
         {router("0.0.0.0", "10.0.0.5"), device("192.168.1.1", "10.0.0.5", kIp, true)},
         {}},
    };
    for (const Case& c : cases)
    {
        // Each case needs its own list, because enumerate() appends to what it is given and
        // entries of the case before would be compared as well.
        std::vector<PropertyCollection> list;
        RoutingPortEnumerator::enumerate(c.devices, list);
        EXPECT_EQ(entriesOf(list), c.expected) << c.what;
    }
}

TEST(RoutingPortEnumerator, EntriesHoldExactlyTheOpeningSettings)
{
    std::vector<PropertyCollection> list;
    RoutingPortEnumerator::enumerate({router("224.0.23.12", "10.0.0.5")}, list);
    ASSERT_EQ(list.size(), 1u);
    std::vector<std::string> keys;
    list[0].keys(keys);
    // The four are the port type and the three values that entriesOf() reads. Any further property
    // put into an entry fails here, even one that leaves those values alone.
    EXPECT_EQ(keys.size(), 4u);
    // Comparing the addresses shows that both names refer to one string object, so the key cannot
    // drift apart between the port and its enumerator.
    EXPECT_EQ(&RoutingPortEnumerator::NumberOfRoutingDevices, &RoutingPort::NumberOfRoutingDevices);
    EXPECT_EQ(RoutingPortEnumerator::NumberOfRoutingDevices, "knx.ip.routing.number_of_routing_devices");
}

TEST(RoutingPortEnumerator, AppendsAfterEarlierEntries)
{
    LogCapture log({"knx.access.RoutingPortEnumerator"});
    PropertyCollection earlier;
    earlier.setProperty("port.type", std::string("knx.usb"));
    // The list starts with an entry of another port type. It has to stay first and unchanged,
    // since a caller may collect several kinds of ports in one list.
    std::vector<PropertyCollection> list{earlier};
    RoutingPortEnumerator::enumerate({router("224.0.23.12", "10.0.0.5")}, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].getProperty("port.type").convert<std::string>(), "knx.usb");
    EXPECT_EQ(list[1].getProperty("port.type").convert<std::string>(), "knx.ip.routing");
    EXPECT_TRUE(log.texts().empty());
}

// A search on loopback answered by the fake server: two routers on the system-setup group, one
// on another group and a tunnelling-only interface.
TEST(RoutingPortEnumerator, ListsTheGroupsOfASearch)
{
    using Fake = tarvo::test::FakeKnxNetIpServer;
    Fake::Device first;
    first.name = "router 1";
    first.families = {{2, 1}, {3, 1}, {4, 1}, {5, 1}};
    // Copied from the first router, so it shares its group and adds to the same entry; only the
    // name differs.
    Fake::Device second = first;
    second.name = "router 2";
    Fake::Device other = first;
    other.name = "router 3";
    other.multicastAddress = {239, 192, 1, 1};
    Fake::Device interface;
    interface.name = "interface";
    // Without a multicast group this device is found by the search but gives no entry, hence four
    // devices and only two entries below.
    interface.multicastAddress = {0, 0, 0, 0};

    Fake server;
    server.configure([&](Fake::Script& s) {
        s.search.scripted = {{Fake::Reply().from(other), Fake::Reply().after(std::chrono::milliseconds(20)).from(first),
                              Fake::Reply().after(std::chrono::milliseconds(40)).from(interface),
                              Fake::Reply().after(std::chrono::milliseconds(60)).from(second)}};
    });
    KnxNetIpDeviceEnumerator search;
    search.setServerPortNumber(server.discoveryPort());
    const KnxNetIpDeviceEnumerator::Devices devices = search.enumerate(IpAddress(Fake::Host));
    // Stops the test here if an answer is absent, as front() below needs at least one device.
    ASSERT_EQ(devices.size(), 4u);

    std::vector<PropertyCollection> list;
    RoutingPortEnumerator::enumerate(devices, list);
    const std::string host = devices.front().getNetworkInterface().toString();
    EXPECT_EQ(entriesOf(list), (std::vector<Entry>{{"224.0.23.12", host, 2}, {"239.192.1.1", host, 1}}));
}

// The port's own enumeration hook searches every interface of the program's namespace, where
// knxd (a TP router on 224.0.23.12) is the one server, reached through the first link.
TEST(RoutingPortEnumerator, PortEnumerationFindsKnxd)
{
    tarvo::test::KnxdNamespace peer;
    TARVO_REQUIRE_KNXD(peer);
    RoutingPort port;
    std::vector<PropertyCollection> list;
    port.enumerate(list);
    // One entry with a count of 1 also means that knxd was not counted again through another
    // interface.
    EXPECT_EQ(entriesOf(list), (std::vector<Entry>{{"224.0.23.12", peer.localAddress(), 1}}));
}
