// Search and description against knxd, a real KNXnet/IP server of core version 1, in a network
// namespace of its own. This program runs in a network namespace of its own too, so the search
// of all interfaces reaches only knxd.

#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include "support/KnxdNamespace.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TARVO_KNXD_TEST_PROGRAM();

using namespace tarvo::test;
using tarvo::access::KnxNetIpDevice;
using tarvo::knx::ServiceFamilyID;

namespace {

// Four bits of area, four of line and eight of device: 0x1, 0x1 and 0xFA, which is 250.
constexpr std::uint16_t kKnxdAddress = 0x11FA; // 1.1.250
constexpr std::uint8_t kMediumTp1 = 0x02;

// Each test gets a fresh peer namespace with its own knxd, built before the test body and torn
// down after it.
class Knxd : public ::testing::Test
{
protected:
    KnxdNamespace peer;
};

} // namespace

TEST_F(Knxd, SearchOfAllInterfacesFindsIt)
{
    // Stands before the search because everything below needs a running knxd at the other end of
    // the link.
    TARVO_REQUIRE_KNXD(peer);
    LogCapture log({"knx.access.KnxNetIpDeviceEnumerator"});
    tarvo::access::KnxNetIpDeviceEnumerator enumerator;
    // Called without an address, the enumerator goes through the interfaces itself. Exactly one
    // record is expected, since knxd is the only server within reach.
    const auto& devices = enumerator.enumerate();
    ASSERT_EQ(devices.size(), 1u) << "knxd output: " << peer.knxdOutput();
    const KnxNetIpDevice& knxd = devices[0];
    EXPECT_EQ(knxd.getIpAddress().toString(), peer.serverAddress());
    EXPECT_EQ(knxd.getPortNumber(), KnxdNamespace::Port);
    // The record names the local end of the link the answer came in on, not the address of the
    // server.
    EXPECT_EQ(knxd.getNetworkInterface().toString(), peer.localAddress());
    EXPECT_EQ(knxd.getDeviceFriendlyName(), "knxd");
    EXPECT_EQ(knxd.getIndividualAddress(), kKnxdAddress);
    EXPECT_EQ(knxd.getServiceVersion(ServiceFamilyID::Core), 1);
    EXPECT_TRUE(knxd.isServiceSupported(ServiceFamilyID::Tunnelling));
    EXPECT_TRUE(knxd.isServiceSupported(ServiceFamilyID::Routing));
    // The standard multicast address for KNXnet/IP, also used for routing unless a device is set
    // up otherwise.
    EXPECT_EQ(knxd.getRoutingMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(log.count("Search devices on interface: " + peer.link().localName + " (" + peer.localAddress() + ")"),
              1u);
    EXPECT_EQ(log.count("Search devices on interface: lo"), 0u) << "the loopback interface is not searched";
}

TEST_F(Knxd, DescriptionInOneRequest)
{
    TARVO_REQUIRE_KNXD(peer);
    LogCapture log({"knx.access.KnxNetIpDeviceDescriptionReader"});
    // The reader gets the local address of the link, and the record must report it as its network
    // interface.
    tarvo::access::KnxNetIpDeviceDescriptionReader reader(peer.localAddress());
    // The record is read through a reference, so the reader stays in scope until the last check.
    // Unlike the search, this request goes straight to the server's address and port.
    const KnxNetIpDevice& knxd = reader.readAllDescriptions(peer.serverAddress(), KnxdNamespace::Port);
    EXPECT_TRUE(log.texts().empty()) << "the first request is answered";
    EXPECT_EQ(knxd.getDeviceFriendlyName(), "knxd");
    EXPECT_EQ(knxd.getIndividualAddress(), kKnxdAddress);
    // The medium is part of the device information in the description response and is checked only
    // here, not in the search test.
    EXPECT_EQ(knxd.getKnxMedium(), kMediumTp1);
    EXPECT_EQ(knxd.getServiceVersion(ServiceFamilyID::Core), 1);
    EXPECT_TRUE(knxd.isServiceSupported(ServiceFamilyID::Tunnelling));
    EXPECT_EQ(knxd.getIpAddress().toString(), peer.serverAddress());
    EXPECT_EQ(knxd.getNetworkInterface().toString(), peer.localAddress());
    EXPECT_TRUE(knxd.getTunnelingSlots().empty()) << "core version 1: no extended description";
}
