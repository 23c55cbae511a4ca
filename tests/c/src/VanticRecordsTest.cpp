// The C records of the interface enumerations: how each record is filled from what an
// enumerator found, the count and truncation rules of the lists, and the USB lists over the
// simulated hiddev interface.

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticBoundary.h"
#include "VanticRecords.h"

#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/FakeHiddev.h"
#include "support/LogCapture.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tarvo::test;
using tarvo::access::RoutingPort;
using tarvo::access::TunnelingPort;
using tarvo::utility::PropertyCollection;

namespace {

/// The enumeration entry of a tunnelling server at 192.168.1.<last>, as the tunnelling port
/// enumerator makes it from the server's description.
PropertyCollection tunnelingEntry(std::uint8_t last)
{
    tarvo::access::KnxNetIpDevice device;
    device.setIpAddress(tarvo::knx::IpAddress(192, 168, 1, last));
    device.setNetworkInterface(tarvo::knx::IpAddress(192, 168, 1, 2));
    device.setPortNumber(3671);
    device.setKnxMedium(0x02);
    device.setIndividualAddress(0x1100 | last);
    device.setSerialNumber({0x00, 0xFA, 0x01, 0x02, 0x03, last});
    device.setMacAddress({0x02, 0x00, 0x5E, 0x00, 0x00, last});
    device.setDeviceFriendlyName("server " + std::to_string(last));
    // All three service families are announced in version 1, so the enumerator finds no slot list
    // and the record filled from this entry has slot_count 0. Rows that need slots set them
    // afterwards.
    device.setSupportedServiceFamilies({{2, 1}, {3, 1}, {4, 1}});
    std::vector<PropertyCollection> list;
    tarvo::access::TunnelingPortEnumerator::enumerate({device}, list);
    // ASSERT_EQ cannot be used in a function that returns a value, so the size check only records
    // a failure. at() then throws on an empty list instead of reading past its end.
    EXPECT_EQ(list.size(), 1u);
    return list.at(0);
}

// Builds the entry by hand from the three properties that the routing record is filled from,
// without going through an enumerator. The device count is stored as a Poco::UInt32; a test that
// wants it in another form overwrites the property.
PropertyCollection routingEntry(const std::string& group, const std::string& networkInterface, Poco::UInt32 devices)
{
    PropertyCollection entry;
    entry.setProperty(RoutingPort::MulticastAddress, group);
    entry.setProperty(RoutingPort::NetworkInterfaceAddress, networkInterface);
    entry.setProperty(RoutingPort::NumberOfRoutingDevices, devices);
    return entry;
}

/// The status of filling one tunnelling record from the entry.
int fillTunneling(ip_tunn_dev_t& record, const PropertyCollection& entry)
{
    // Every byte starts as 0xEE, so a check can tell a field that was written with zero from one
    // that was left alone. The record is a plain C structure, which is what allows memset here.
    std::memset(&record, 0xEE, sizeof record);
    // The boundary turns an exception from the fill into its status code. Whatever was written
    // before the exception stays in the record, so a row can check both the code and the partial
    // result.
    return VanticBoundary::status([&] { VanticRecords::fillTunnelingDevice(record, entry); });
}

// Makes slot values in packed form: the individual address in the upper 16 bits, the status in the
// lower 16. Slot 62, for example, is 0x113E0006: address 0x1100 + 62 = 0x113E and status 62 % 8 =
// 6.
std::vector<Poco::UInt32> slots(unsigned int count)
{
    std::vector<Poco::UInt32> values;
    for (unsigned int i = 0; i < count; ++i)
        values.push_back(((0x1100u + i) << 16) | (i % 8));
    return values;
}

} // namespace

TEST(VanticRecords, ATunnelingRecordIsFilledByItsFieldRules)
{
    struct Row
    {
        const char* what;
        // Applied to a fresh entry for server 7 before the fill, so a row states only how it
        // departs from the usual description.
        std::function<void(PropertyCollection&)> change;
        int status;
        // Runs whatever the status was, so for a failing row it describes what the record holds
        // after the failure.
        std::function<void(const ip_tunn_dev_t&)> check;
    };
    // Texts that are too long are cut and still give TARVO_OK, but a MAC address that is too long
    // gives TARVO_ERROR_BUFFER_TOO_SMALL. That row finds the device name in place, which shows
    // that the name is written before the MAC address is refused.
    const Row rows[] = {
        {"the description as found", [](PropertyCollection&) {}, TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             EXPECT_STREQ(r.ip_address, "192.168.1.7");
             EXPECT_STREQ(r.iface_address, "192.168.1.2");
             EXPECT_STREQ(r.dev_name, "server 7");
             EXPECT_EQ(r.ind_addr, 0x1107);
             // The serial number is compared as six bytes, not as text: its first byte is 0x00,
             // where a string comparison would already stop.
             EXPECT_EQ(std::vector<uint8_t>(r.serial_no, r.serial_no + 6),
                       (std::vector<uint8_t>{0x00, 0xFA, 0x01, 0x02, 0x03, 0x07}));
             EXPECT_EQ(r.mac_address[5], 0x07);
             EXPECT_EQ(r.prog_mode, 0);
             EXPECT_EQ(r.security_supported, 0);
             EXPECT_EQ(r.slot_count, 0) << "a version 1 server lists no slots";
             EXPECT_EQ(r.reserved, 0xEE) << "not written";
         }},
        {"a 130-character name arrives as 120 and NUL",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::DeviceName, std::string(130, 'n')); }, TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             // The string is built with an explicit length, so this check does not depend on the
             // terminator, which the next line looks at separately. The name field therefore has
             // at least 121 bytes.
             EXPECT_EQ(std::string(r.dev_name, 120), std::string(120, 'n'));
             EXPECT_EQ(r.dev_name[120], '\0');
         }},
        {"a 15-character address fills its field",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::IpAddress, std::string("192.168.100.200")); },
         TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             // Fifteen characters is the longest dotted IPv4 address; with the NUL at index 15 it
             // takes 16 bytes.
             EXPECT_EQ(std::string(r.ip_address, 15), "192.168.100.200");
             EXPECT_EQ(r.ip_address[15], '\0');
         }},
        {"a 16-character address is cut to 15",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::NetworkInterfaceAddress, std::string(16, '1')); },
         TARVO_OK, [](const ip_tunn_dev_t& r) { EXPECT_EQ(std::string(r.iface_address), std::string(15, '1')); }},
        {"70 slots give 63, each address and status from its halves",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::TunnelingSlots, slots(70)); }, TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             // A fatal check, because the lines below index up to slot 62. The slots beyond the
             // 63rd are dropped without an error.
             ASSERT_EQ(r.slot_count, 63);
             EXPECT_EQ(r.slots[0].ind_addr, 0x1100);
             EXPECT_EQ(r.slots[0].status, 0);
             EXPECT_EQ(r.slots[62].ind_addr, 0x1100 + 62);
             EXPECT_EQ(r.slots[62].status, 62 % 8);
         }},
        {"3 slots fill 3 entries and leave the rest",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::TunnelingSlots, slots(3)); }, TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             EXPECT_EQ(r.slot_count, 3);
             EXPECT_EQ(r.slots[2].ind_addr, 0x1102);
             // Entries from slot_count on keep the caller's bytes, so a reader of the record must
             // stop at slot_count and not look for an empty slot.
             EXPECT_EQ(r.slots[3].ind_addr, 0xEEEE);
         }},
        {"a MAC of 7 bytes gives 6",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::MacAddress, std::vector<std::uint8_t>(7, 0x11)); },
         TARVO_ERROR_BUFFER_TOO_SMALL, [](const ip_tunn_dev_t& r) { EXPECT_STREQ(r.dev_name, "server 7"); }},
        {"a short MAC is zero-padded",
         [](PropertyCollection& e) { e.setProperty(TunnelingPort::MacAddress, std::vector<std::uint8_t>{0xAB}); },
         TARVO_OK,
         [](const ip_tunn_dev_t& r) {
             EXPECT_EQ(std::vector<uint8_t>(r.mac_address, r.mac_address + 6),
                       (std::vector<uint8_t>{0xAB, 0, 0, 0, 0, 0}));
         }},
        {"a name that is not there is read through the port, which is not open and knows no protocol",
         [](PropertyCollection& e) { e.removeProperty(TunnelingPort::DeviceName); }, 0x1025,
         [](const ip_tunn_dev_t&) {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new entry for each row keeps the change of one row from reaching the next.
        PropertyCollection entry = tunnelingEntry(7);
        row.change(entry);
        ip_tunn_dev_t record;
        EXPECT_EQ(fillTunneling(record, entry), row.status) << errorText(row.status);
        row.check(record);
    }
}

TEST(VanticRecords, ListsKeepTheFirstOnesFoundAndWarnWhenCut)
{
    // The three entries differ from each other in device count (3, 1, 2), so a record filled from
    // the wrong entry or in the wrong order shows up.
    const std::vector<PropertyCollection> three{routingEntry("224.0.23.12", "10.0.0.5", 3),
                                                routingEntry("224.0.23.12", "192.168.1.20", 1),
                                                routingEntry("239.192.1.1", "10.0.0.5", 2)};
    // The list function takes the filling of a single record as a callable and applies it to each
    // entry it keeps, so the count and truncation rules tested here do not depend on the kind of
    // record.
    const auto fillRouting = [](ip_rout_info_t& record, const PropertyCollection& entry) {
        VanticRecords::fillRoutingInfo(record, entry);
    };
    struct Row
    {
        const char* what;
        // How many of the three entries are handed over, counted from the front; it must not
        // exceed 3, since it is used as an iterator offset.
        std::size_t found;
        unsigned int capacity;
        // The value the in/out count must have afterwards: the smaller of found and capacity, so 2
        // for three found with room for two.
        unsigned int count;
        bool warned;
    };
    const Row rows[] = {
        {"three found, room for two", 3, 2, 2, true},
        {"three found, room for three", 3, 3, 3, false},
        {"three found, room for ten", 3, 10, 3, false},
        {"three found, no room", 3, 0, 0, true},
        {"none found", 0, 4, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Created inside the loop, so each row counts only its own warnings.
        LogCapture log({"tarvo.vantic.access"});
        // There are four real records even in the row that claims room for ten. That works because
        // no row finds more than three; a row with more than four found and a larger capacity
        // would write past the vector.
        std::vector<ip_rout_info_t> records(4);
        std::memset(records.data(), 0xEE, records.size() * sizeof(ip_rout_info_t));
        // Goes in as the room in the array and comes back as the number of records filled.
        unsigned int count = row.capacity;
        const std::vector<PropertyCollection> found(three.begin(), three.begin() + static_cast<long>(row.found));
        VanticRecords::fill(found, records.data(), &count, fillRouting);
        EXPECT_EQ(count, row.count);
        for (unsigned int i = 0; i < 4; ++i)
        {
            if (i < row.count)
            {
                EXPECT_EQ(records[i].multicast_address, found[i].getProperty(RoutingPort::MulticastAddress).toString());
                EXPECT_EQ(records[i].routing_devices,
                          found[i].getProperty(RoutingPort::NumberOfRoutingDevices).convert<Poco::UInt32>());
            }
            else
                EXPECT_EQ(records[i].routing_devices, 0xEEEEEEEEu) << "record " << i << " untouched";
        }
        // The text has to match the log message exactly, including the missing space after
        // "devices.". For three found and room for two it ends in "buffer length: 2, found
        // devices: 3".
        const std::string warning = "The specified buffer is too small to hold the data for all found "
                                    "devices.buffer length: " +
                                    std::to_string(row.capacity) + ", found devices: " + std::to_string(row.found);
        EXPECT_EQ(log.count(warning), row.warned ? 1u : 0u);
    }
}

TEST(VanticRecords, ARoutingRecordTakesItsTextsAndTheDeviceCount)
{
    ip_rout_info_t record;
    // Both addresses used here have 15 characters, the full length of their fields, so the
    // comparisons below also need the terminator to be there.
    ASSERT_EQ(VanticBoundary::status([&] {
                  VanticRecords::fillRoutingInfo(record, routingEntry("239.192.100.200", "192.168.100.200", 7));
              }),
              TARVO_OK);
    EXPECT_STREQ(record.multicast_address, "239.192.100.200");
    EXPECT_STREQ(record.iface_address, "192.168.100.200");
    EXPECT_EQ(record.routing_devices, 7u);

    // A count stored as text is converted; an empty one fails.
    PropertyCollection entry = routingEntry("224.0.23.12", "10.0.0.5", 0);
    entry.setProperty(RoutingPort::NumberOfRoutingDevices, std::string("12"));
    // Called without the boundary: if the conversion of the text threw, the exception itself would
    // fail the test.
    VanticRecords::fillRoutingInfo(record, entry);
    EXPECT_EQ(record.routing_devices, 12u);
    // A default-constructed Var holds no value, and Poco throws when it is converted. The boundary
    // reports that exception as TARVO_ERROR_LIBRARY.
    entry.setProperty(RoutingPort::NumberOfRoutingDevices, Poco::Dynamic::Var());
    EXPECT_EQ(VanticBoundary::status([&] { VanticRecords::fillRoutingInfo(record, entry); }), TARVO_ERROR_LIBRARY);
}

TEST(VanticRecords, NullCountsAndArraysAreRefused)
{
    ErrorCallbackRecorder errors;
    const int32_t ap = tarvo_ap_create();
    ASSERT_GT(ap, 0);
    usb_dev_t usb[1];
    ip_tunn_dev_t tunnel[1];
    ip_rout_info_t routing[1];
    // Shared by the calls with a null array; its value is checked after them to show that a
    // refused call does not write the count.
    uint32_t two = 2;
    EXPECT_EQ(tarvo_ap_enum_usb_ex(usb, nullptr), TARVO_ERROR_NULL_POINTER);
    // The message ends in the name of the parameter that was null.
    EXPECT_EQ(errorText(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: count");
    EXPECT_EQ(tarvo_ap_only_enum_usb(nullptr, &two), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_ap_enum_ip_tunn(ap, tunnel, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_ap_enum_ip_tunn(ap, nullptr, &two), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_ap_enum_ip_rout(ap, routing, nullptr), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(tarvo_ap_enum_ip_rout(ap, nullptr, &two), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(two, 2u);
    // One callback for each of the six refused calls. Taking them here keeps the unknown-handle
    // error below out of the number.
    EXPECT_EQ(errors.take().size(), 6u);
    EXPECT_EQ(tarvo_ap_enum_ip_rout(-3, routing, &two), TARVO_ERROR_UNKNOWN_ACCESS_PORT);
    tarvo_ap_release(ap);
}

namespace {

/// The simulated hiddev interface, the accepted-interface list empty as before any create.
class VanticUsbEnumerationTest : public testing::Test
{
protected:
    // The accepted-interface list is a process-wide singleton that other tests may have filled, so
    // it is emptied first.
    void SetUp() override { tarvo::io::usb::UsbVendors::instance().clear(); }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the new enumeration still
        // happens while the fake exists. The list is cleared first so that the enumeration starts
        // from the same state as SetUp leaves.
        tarvo::io::usb::UsbVendors::instance().clear();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }

    /// A cEMI interface on TP whose individual address cannot be read.
    void loadInterfaceWithoutAddress()
    {
        // These answers are enough for the interface to be opened and its medium to be read. No
        // individual address is loaded; loadCemiInterface() is what later supplies one.
        fake->setFeature(1, {0x00, 0x04});
        fake->setFeature(3, {0x01});
        fake->setProperty(8, 52, {0x00});
        fake->setProperty(8, 64, {0x00, 0x07});
        fake->setProperty(8, 51, {0x00, 0x02});
        fake->setProperty(0, 56, {0x00, 0xFE});
    }

    ScopedFakeHiddev fake;
    ErrorCallbackRecorder errors;
};

} // namespace

TEST_F(VanticUsbEnumerationTest, TheStaticListsFindInterfacesBeforeAnyCreate)
{
    fake->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
    fake->addNode("/dev/usb/hiddev1", {0x0403, 0x6898});
    usb_dev_t records[3];
    std::memset(records, 0xEE, sizeof records);
    uint32_t count = 3;
    // The streamed text is evaluated only when the assertion fails, so take() does not empty the
    // recorder on the normal path.
    ASSERT_EQ(tarvo_ap_only_enum_usb(records, &count), TARVO_OK) << errorText(errors.take().at(0));
    ASSERT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].index, i);
        EXPECT_EQ(records[i].ind_addr, 0) << "not read";
        EXPECT_EQ(records[i].media_types, 0) << "not read";
    }
    EXPECT_EQ(records[0].vendor_id, 0x147Bu);
    EXPECT_EQ(records[0].product_id, 0x5120u);
    EXPECT_EQ(records[1].vendor_id, 0x0403u);
    // There is room for three but only two interfaces are found, so the third record must keep its
    // fill pattern.
    EXPECT_EQ(records[2].index, 0xEEEEEEEEu);
    EXPECT_EQ(fake->openDescriptors(), 0);
    EXPECT_TRUE(fake->sentReports().empty()) << "none was opened as a port";
}

TEST_F(VanticUsbEnumerationTest, TheDetailedListReadsEachInterfaceAndMakesDoWithoutItsAddress)
{
    fake->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
    loadInterfaceWithoutAddress();
    usb_dev_t record;
    uint32_t count = 1;
    ASSERT_EQ(tarvo_ap_enum_usb_ex(&record, &count), TARVO_OK) << errorText(errors.take().at(0));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(record.ind_addr, 0) << "its address could not be read";
    EXPECT_EQ(record.media_types, 2) << "TP";
    EXPECT_EQ(record.index, 0u);
    EXPECT_EQ(record.vendor_id, 0x147Bu);
    EXPECT_EQ(fake->openDescriptors(), 0) << "closed again";

    // Now the address can be read as well. count is still 1 from the first call, which again
    // serves as the room for one record.
    fake->loadCemiInterface();
    ASSERT_EQ(tarvo_ap_enum_usb_ex(&record, &count), TARVO_OK);
    EXPECT_EQ(record.ind_addr, 0x1105);

    // The counting form on a handle.
    const int32_t ap = tarvo_ap_create();
    // This form returns the number itself and has no room for a status. An unknown handle
    // therefore also gives 0, as below, and only the error callback tells it from an empty list.
    EXPECT_EQ(tarvo_ap_enum_usb(ap), 1);
    fake->clearNodes();
    EXPECT_EQ(tarvo_ap_enum_usb(ap), 0);
    count = 1;
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(tarvo_ap_enum_usb_ex(&record, &count), TARVO_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(record.index, 0xEEEEEEEEu) << "nothing found leaves the array";
    EXPECT_EQ(tarvo_ap_enum_usb(-4), 0);
    // The only error of the whole test: the address that could not be read earlier was not
    // reported through the callback.
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_UNKNOWN_ACCESS_PORT});
    tarvo_ap_release(ap);
}
