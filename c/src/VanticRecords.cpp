/*
 * Turns the property collections that the port enumerations yield into the fixed-layout C records
 * handed to callers. USB and tunnelling entries go through a local port object whose getters
 * supply typed values, while routing entries are converted straight from their properties. The
 * array check and the count rule that the header's list templates rely on are defined here too,
 * and the asserts pin the record layouts at compile time.
 */
#include "VanticRecords.h"

#include "VanticBoundary.h"
#include "VanticHelper.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"
#include "utility/PropertyCollection.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string>

static_assert(sizeof(usb_dev_t) == 16, "usb_dev_t is 16 bytes");
static_assert(sizeof(ip_tunn_dev_t) == 426, "ip_tunn_dev_t is 426 bytes");
// The slots start 2 bytes after their count (172 + 2 = 174), which leaves 426 - 174 = 252 bytes to
// the end of the record; padding or a moved field stops the build.
static_assert(offsetof(ip_tunn_dev_t, ind_addr) == 154 && offsetof(ip_tunn_dev_t, slot_count) == 172 &&
                  offsetof(ip_tunn_dev_t, slots) == 174,
              "ip_tunn_dev_t fields");
static_assert(sizeof(ip_rout_info_t) == 36, "ip_rout_info_t is 36 bytes");

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.access");
    return instance;
}

// N is deduced from the destination array, so the size passed on cannot drift from the field's
// declaration.
template <std::size_t N>
void copyText(const std::string& text, char (&field)[N])
{
    VanticHelper::copyString(text, field, N);
}

template <std::size_t N>
void copyOctets(const std::vector<std::uint8_t>& octets, std::uint8_t (&field)[N])
{
    VanticHelper::copyData(octets, field, N);
}

constexpr unsigned int SlotAddressShift = 16;
constexpr Poco::UInt32 SlotStatusMask = 0xFFFF;

} // namespace

void VanticRecords::checkArray(const void* records, const unsigned int* count)
{
    // The count comes first because the next line reads through it.
    VanticBoundary::checkPointer(count, "count");
    if (*count > 0)
        VanticBoundary::checkPointer(records, "devices");
}

// 5 found with capacity 3 logs the warning and gives 3; 2 found with capacity 3 gives 2. The
// result never exceeds the capacity, so the narrowing cast loses nothing.
unsigned int VanticRecords::keptOf(std::size_t found, unsigned int capacity)
{
    if (capacity < found && logger().warning())
        logger().warning(fmt::format("The specified buffer is too small to hold the data for all found devices."
                                     "buffer length: {}, found devices: {}",
                                     capacity, found));
    return static_cast<unsigned int>(std::min<std::size_t>(found, capacity));
}

void VanticRecords::fillUsbDevice(usb_dev_t& record, const tarvo::utility::PropertyCollection& entry, bool readDetails)
{
    tarvo::access::UsbPort port;
    port.setProperties(entry);
    record.ind_addr = 0;
    record.media_types = 0;
    if (readDetails)
    {
        // The address is already 0 here, so a failing read leaves it at 0. The media types are
        // read outside silent, and a failure there reaches the caller.
        VanticBoundary::silent([&] { record.ind_addr = static_cast<std::uint16_t>(port.getIndividualAddress()); });
        record.media_types = port.getMediaTypes();
    }
    record.index = port.getUsbIndex();
    record.vendor_id = port.getUsbVendorId();
    record.product_id = port.getUsbProductId();
}

void VanticRecords::fillTunnelingDevice(ip_tunn_dev_t& record, tarvo::access::TunnelingPort& port)
{
    copyText(port.getIpAddress(), record.ip_address);
    copyText(port.getNetworkInterface(), record.iface_address);
    copyText(port.getDeviceName(), record.dev_name);
    copyOctets(port.getMacAddress(), record.mac_address);
    copyOctets(port.getSerialNumber(), record.serial_no);
    record.ind_addr = static_cast<std::uint16_t>(port.getIndividualAddress());
    record.prog_mode = port.isProgrammingModeOn() ? 1 : 0;
    record.security_supported = port.isSecuritySupported() ? 1 : 0;
    record.tunneling_secure = port.isTunnelingServiceSecure() ? 1 : 0;
    record.management_secure = port.isManagementServiceSecure() ? 1 : 0;
    // Stays 0 until the loop has ended, so a failure while the slots are fetched leaves no stale
    // count behind.
    record.slot_count = 0;
    std::uint16_t written = 0;
    for (const Poco::UInt32 slot : port.getTunnelingSlots())
    {
        if (written == TARVO_IP_TUNN_MAX_SLOTS)
            break;
        // A slot packs the address in its high and the status in its low 16 bits: 0x11050003 gives
        // address 0x1105 and status 0x0003.
        record.slots[written].ind_addr = static_cast<std::uint16_t>(slot >> SlotAddressShift);
        record.slots[written].status = static_cast<std::uint16_t>(slot & SlotStatusMask);
        ++written;
    }
    record.slot_count = written;
}

void VanticRecords::fillTunnelingDevice(ip_tunn_dev_t& record, const tarvo::utility::PropertyCollection& entry)
{
    tarvo::access::TunnelingPort port;
    port.setProperties(entry);
    // The argument is a TunnelingPort, so this picks the port overload and does not recurse.
    fillTunnelingDevice(record, port);
}

void VanticRecords::fillRoutingInfo(ip_rout_info_t& record, const tarvo::utility::PropertyCollection& entry)
{
    using tarvo::access::RoutingPort;
    copyText(entry.getProperty(RoutingPort::MulticastAddress).convert<std::string>(), record.multicast_address);
    copyText(entry.getProperty(RoutingPort::NetworkInterfaceAddress).convert<std::string>(), record.iface_address);
    record.routing_devices = entry.getProperty(RoutingPort::NumberOfRoutingDevices).convert<Poco::UInt32>();
}
