/*
 * Checks the default USB vendor list and the enumeration that matches it against simulated hiddev
 * nodes, both as a plain listing and with each match opened and queried. The vendor list and the
 * driver enumerator are singletons shared by the whole process, so the fixture fills them before
 * each test and empties them afterwards. A test adds its nodes to the fake first and enumerates
 * second, because the nodes are looked up during that call. Results carry the index that opens the
 * interface, which need not equal their position in the list.
 */
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/UsbPortEnumerator.h"
#include "access/usb/UsbPortKeys.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/FakeHiddev.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tarvo::access;
using tarvo::io::usb::UsbVendors;
using tarvo::test::FakeHiddev;
using tarvo::test::ScopedFakeHiddev;
using tarvo::utility::PropertyCollection;

namespace {

class UsbPortEnumeratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loadDefaultUsbVendors();
        tarvo::io::usb::UsbDriverEnumerator::instance(); // made now, so that it scans only when asked
    }
    void TearDown() override
    {
        // With no vendors left the new scan matches nothing, so the shared enumerator forgets this
        // test's nodes. This must happen while the fake still exists; as a member it is destroyed
        // only after TearDown.
        UsbVendors::instance().clear();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }

    ScopedFakeHiddev fake;
};

} // namespace

TEST_F(UsbPortEnumeratorTest, DefaultListHasTheAcceptedInterfacesOnce)
{
    // SetUp has loaded the list already. Loading it a second time must not add entries twice.
    loadDefaultUsbVendors();
    const auto& devices = UsbVendors::instance().getDevices();
    std::map<std::uint32_t, int> perVendor;
    for (const auto& d : devices)
        ++perVendor[d.vendorId];
    // The own vendor's entries are left out of the total, so their number may change freely. The
    // 74 equals the sum of the counts below, so an entry from a vendor not named there would show
    // up here.
    EXPECT_EQ(devices.size() - static_cast<std::size_t>(perVendor[OwnUsbVendorId]), 74u);
    EXPECT_EQ(devices.front().vendorId, OwnUsbVendorId);
    const std::map<std::uint32_t, int> expected = {
        {0x135E, 20}, {0x28C2, 24}, {0x147B, 9}, {0x16D0, 3}, {0x0908, 3}, {0x2A07, 3}, {0x145C, 2}, {0x0403, 2},
        {0x0681, 1},  {0x16DE, 1},  {0x04CC, 1}, {0x2638, 1}, {0x7660, 1}, {0x0111, 1}, {0x24D5, 1}, {0x2D72, 1}};
    for (const auto& [vendor, count] : expected)
        EXPECT_EQ(perVendor[vendor], count) << std::hex << vendor;
    for (std::uint32_t product = 0x20; product <= 0x28; ++product)
        EXPECT_TRUE(UsbVendors::instance().find(0x135E, product));
    EXPECT_TRUE(UsbVendors::instance().find(0x0403, 0x8898));
    EXPECT_TRUE(UsbVendors::instance().find(0x147B, 0x2207));
    EXPECT_TRUE(UsbVendors::instance().find(0x28C2, 0x0015));
    EXPECT_TRUE(UsbVendors::instance().find(0x2A07, 0x0003));
    // A set keeps each vendor and product pair once, so equal sizes mean there are no duplicates.
    std::set<std::pair<std::uint32_t, std::uint32_t>> unique;
    for (const auto& d : devices)
        unique.insert({d.vendorId, d.productId});
    EXPECT_EQ(unique.size(), devices.size());
}

TEST_F(UsbPortEnumeratorTest, ListsFoundInterfacesWithoutOpening)
{
    // Added out of order on purpose: hiddev0 must still come first in the result. The third node's
    // vendor is not in the list, so it is skipped.
    fake->addNode("/dev/usb/hiddev1", {0x0403, 0x6898});
    fake->addNode("/dev/usb/hiddev0", {0x135E, 0x0022});
    fake->addNode("/dev/usb/hiddev2", {0x1111, 0x2222});
    std::vector<PropertyCollection> list;
    UsbPortEnumerator::enumerate(list, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].getProperty(UsbPortKeys::UsbVendorId).convert<std::uint32_t>(), 0x135Eu);
    EXPECT_EQ(list[1].getProperty(UsbPortKeys::UsbProductId).convert<std::uint32_t>(), 0x6898u);
    std::vector<std::string> keys;
    list[0].keys(keys);
    EXPECT_EQ(keys.size(), 5u); // no serial-number text
    // The index that opens each one.
    EXPECT_EQ(list[0].getProperty(UsbPortKeys::KnxUsbIndex).convert<int>(), 0);
    EXPECT_EQ(list[1].getProperty(UsbPortKeys::KnxUsbIndex).convert<int>(), 1);
    EXPECT_TRUE(list[0].hasPropertyKey(UsbPortKeys::UsbManufacturerString));
    // Listing without opening must leave no descriptor behind from the scan.
    EXPECT_EQ(fake->openDescriptors(), 0);
}

TEST_F(UsbPortEnumeratorTest, InterfaceThatFailsToOpenIsDropped)
{
    fake->loadCemiInterface();
    for (int i = 0; i < 3; ++i)
    {
        FakeHiddev::Node node{0x28C2, 0x0004};
        // The middle node can be opened once, which the scan uses up, so the port's own attempt
        // fails. With -1 there is no limit.
        node.opensBeforeFailure = i == 1 ? 1 : -1; // found, then unplugged
        fake->addNode("/dev/usb/hiddev" + std::to_string(i), node);
    }
    std::vector<PropertyCollection> list;
    UsbPortEnumerator::enumerate(list, true);
    ASSERT_EQ(list.size(), 2u);
    // The surviving entry keeps index 2 although it is now second in the list. Renumbering it to 1
    // would point at the interface that failed.
    EXPECT_EQ(list[1].getProperty(UsbPortKeys::KnxUsbIndex).convert<int>(), 2);
    EXPECT_EQ(list[1].getProperty("port.type").toString(), "knx.usb");
    EXPECT_EQ(list[1].getProperty(UsbPortKeys::UsbVendorId).convert<std::uint32_t>(), 0x28C2u);
    EXPECT_EQ(list[0].getProperty("knx.protocol").convert<unsigned int>(), 4u);
    EXPECT_EQ(list[0].getProperty("knx.media_types").convert<unsigned int>(), 2u);
    EXPECT_EQ(list[0].getProperty("knx.individual_address").convert<unsigned int>(), 0x1105u);
    // Each probed interface was closed again, its layer set to none.
    EXPECT_EQ(fake->openDescriptors(), 0);
    EXPECT_EQ(fake->getProperty(8, 52), std::vector<std::uint8_t>{0xFF});
}

TEST_F(UsbPortEnumeratorTest, WithoutAUsbPortEveryInterfaceIsDropped)
{
    fake->addNode("/dev/usb/hiddev0", {0x28C2, 0x0004});
    std::vector<PropertyCollection> list;
    // The interface is found, but a port of this type cannot open it, so the entry is dropped
    // instead of being listed half filled.
    UsbPortEnumerator::enumerate("knx.ip.tunneling", list, true);
    EXPECT_TRUE(list.empty());
    // The node is still there; without a vendor list it no longer matches, even when nothing has
    // to be opened.
    UsbVendors::instance().clear();
    UsbPortEnumerator::enumerate(list, false);
    EXPECT_TRUE(list.empty());
}
