// The tunnelling port enumerator over server records, without a network.

#include "access/core/KnxPort.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include "support/FakeKnxNetIpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::access;
using tarvo::knx::IpAddress;
using tarvo::knx::ServiceFamily;
using tarvo::knx::ServiceFamilyID;
using tarvo::test::LogCapture;
using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

namespace {

using Families = std::vector<ServiceFamilyID>;

// Builds the record of a server at 192.168.1.last. The last octet also goes into the individual
// address and the name, so 10 gives 0x110A and "server 10", and a result can be traced to its
// server. All families get version 1.
KnxNetIpDevice server(std::uint8_t last, const Families& families)
{
    KnxNetIpDevice device;
    device.setIpAddress(IpAddress(192, 168, 1, last));
    device.setNetworkInterface(IpAddress(192, 168, 1, 2));
    device.setPortNumber(3671);
    device.setKnxMedium(0x02);
    device.setIndividualAddress(0x1100 | last);
    device.setDeviceFriendlyName("server " + std::to_string(last));
    std::vector<ServiceFamily> supported;
    for (const ServiceFamilyID id : families)
        supported.emplace_back(static_cast<std::uint8_t>(id), 1);
    device.setSupportedServiceFamilies(supported);
    return device;
}

// The sets differ in single families so that a test can pin a result on one of them: kRouter is
// kInterface plus Routing, and kWithoutCore is kInterface minus Core.
const Families kRouter{ServiceFamilyID::Core, ServiceFamilyID::DeviceManagement, ServiceFamilyID::Tunnelling,
                       ServiceFamilyID::Routing};
const Families kInterface{ServiceFamilyID::Core, ServiceFamilyID::DeviceManagement, ServiceFamilyID::Tunnelling};
const Families kRoutingOnly{ServiceFamilyID::Core, ServiceFamilyID::Routing};
const Families kWithoutCore{ServiceFamilyID::DeviceManagement, ServiceFamilyID::Tunnelling};

PropertyMeta::EnumItems layersOf(const PropertyCollection& description)
{
    // Returns the name and value pairs offered for the layer, in their stored order, so that a
    // test can compare the whole list at once.
    PropertyMeta::EnumItems items;
    PropertyMeta::getEnumValues(description, KnxPort::Layer, items);
    return items;
}

std::string ipOf(const PropertyCollection& description)
{
    return description.getProperty(TunnelingPort::IpAddress).convert<std::string>();
}

} // namespace

// A server that also supports routing is offered the link layer only, while a pure tunnelling
// interface gets the busmonitor too. The routing-only server stands in the middle of the input to
// show that it is skipped without ending the loop, and that the others keep their order.
TEST(TunnelingPortEnumerator, LayersFollowTheRoutingFamily)
{
    const PropertyMeta::EnumItems linkOnly{{"Link Layer", 1}};
    const PropertyMeta::EnumItems withBusmonitor{{"Link Layer", 1}, {"Busmon", 2}};
    std::vector<PropertyCollection> ports;
    TunnelingPortEnumerator::enumerate({server(10, kRouter), server(11, kRoutingOnly), server(12, kInterface)}, ports);
    ASSERT_EQ(ports.size(), 2u) << "a server without tunnelling is not listed";

    EXPECT_EQ(ipOf(ports[0]), "192.168.1.10");
    EXPECT_EQ(layersOf(ports[0]), linkOnly);
    EXPECT_EQ(ipOf(ports[1]), "192.168.1.12");
    EXPECT_EQ(layersOf(ports[1]), withBusmonitor);
    // Both entries must carry the port type and the local interface. The absent key separates a
    // description from the full property set of a constructed port.
    for (const PropertyCollection& port : ports)
    {
        EXPECT_EQ(port.getProperty("port.type").convert<std::string>(), "knx.ip.tunneling");
        EXPECT_EQ(port.getProperty(TunnelingPort::NetworkInterfaceAddress).convert<std::string>(), "192.168.1.2");
        EXPECT_TRUE(port.hasPropertyKey(TunnelingPort::TunnelingVersion)) << "the description's settings";
        EXPECT_FALSE(port.hasPropertyKey(TunnelingPort::ServerPort)) << "no construction defaults";
    }
}

// A missing Core family is treated as a failure, unlike a missing tunnelling family, which is just
// skipped. Server 12 would be valid on its own but comes after the failing one and is not listed.
// The error is logged and not thrown, and what was found before it stays in the list.
TEST(TunnelingPortEnumerator, ServerWithoutCoreEndsTheEnumeration)
{
    LogCapture log({"tarvo.access.TunnelingPortEnumerator"});
    // An entry of another port type shows that the enumerator appends to the caller's list and
    // does not clear it.
    PropertyCollection earlier;
    earlier.setProperty("port.type", std::string("knx.usb"));
    std::vector<PropertyCollection> ports{earlier};
    TunnelingPortEnumerator::enumerate({server(10, kInterface), server(11, kWithoutCore), server(12, kInterface)},
                                       ports);
    ASSERT_EQ(ports.size(), 2u) << "the earlier entry and the first server";
    EXPECT_EQ(ports[0].getProperty("port.type").convert<std::string>(), "knx.usb");
    EXPECT_EQ(ipOf(ports[1]), "192.168.1.10");
    EXPECT_EQ(log.texts().size(), 1u) << "one error line for the failing server";
}

TEST(TunnelingPortEnumerator, NoServersAppendNothing)
{
    LogCapture log({"tarvo.access.TunnelingPortEnumerator"});
    std::vector<PropertyCollection> ports;
    // An empty search result is not an error, so nothing is logged either.
    TunnelingPortEnumerator::enumerate({}, ports);
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(log.texts().empty());
}

// The records of a search answered by the fake server on loopback: a router, a tunnelling
// version 2 interface (whose slots come from the extended description) and a routing-only server.
TEST(TunnelingPortEnumerator, DescribesTheServersOfASearch)
{
    using Fake = tarvo::test::FakeKnxNetIpServer;
    Fake::Device router;
    router.name = "router";
    // Pairs of family id and version: 2 is Core, 3 device management, 4 tunnelling and 5 routing.
    router.families = {{2, 1}, {3, 1}, {4, 1}, {5, 1}};
    Fake::Device version2;
    version2.name = "interface";
    // Tunnelling has version 2 here, which must come out again as the tunnelling version of the
    // port description.
    version2.families = {{2, 2}, {3, 1}, {4, 2}};
    version2.tunnelling = Fake::TunnellingInfo{248, {{0x11FB, 0x0005}}};
    Fake::Device routingOnly;
    routingOnly.name = "routing only";
    routingOnly.families = {{2, 1}, {5, 1}};

    Fake server;
    // One search gets three answers. The delays of 0, 50 and 100 milliseconds fix their order, on
    // which the indexes below depend. The second reply names no device of its own and stands for
    // the one set in the script.
    server.configure([&](Fake::Script& s) {
        s.device = version2;
        s.search.scripted = {{Fake::Reply().from(router), Fake::Reply().after(std::chrono::milliseconds(50)),
                              Fake::Reply().after(std::chrono::milliseconds(100)).from(routingOnly)}};
    });
    KnxNetIpDeviceEnumerator search;
    // Must be set before the search starts, since it directs the request to the port of the fake
    // server.
    search.setServerPortNumber(server.discoveryPort());
    const KnxNetIpDeviceEnumerator::Devices devices = search.enumerate(IpAddress(Fake::Host));
    // All three servers have to be found first. Otherwise the routing-only one could be missing
    // because its answer was lost and not because the port enumerator left it out.
    ASSERT_EQ(devices.size(), 3u);

    std::vector<PropertyCollection> ports;
    TunnelingPortEnumerator::enumerate(devices, ports);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].getProperty(TunnelingPort::DeviceName).convert<std::string>(), "router");
    EXPECT_EQ(layersOf(ports[0]), (PropertyMeta::EnumItems{{"Link Layer", 1}}));
    const PropertyCollection& interface = ports[1];
    EXPECT_EQ(interface.getProperty(TunnelingPort::DeviceName).convert<std::string>(), "interface");
    EXPECT_EQ(layersOf(interface), (PropertyMeta::EnumItems{{"Link Layer", 1}, {"Busmon", 2}}));
    EXPECT_EQ(interface.getProperty(TunnelingPort::IpAddress).convert<std::string>(), Fake::Host);
    EXPECT_EQ(interface.getProperty(TunnelingPort::TunnelingVersion).convert<unsigned int>(), 2u);
    PropertyMeta::EnumItems requested;
    PropertyMeta::getEnumValues(interface, TunnelingPort::RequestedTunnelIndividualAddress, requested);
    // Index 0 is the choice "Any" and the slot follows at index 1, so the size has to be checked
    // before the access below.
    ASSERT_EQ(requested.size(), 2u) << "Any and the one slot";
    EXPECT_EQ(requested[1].second, 0x11FBu);
}
