/*
 * Scans for KNX USB interfaces and turns those found into property collections appended to the
 * caller's list. Each collection is first filled by the probe or given its index, and then gets
 * the USB identity taken from the scan, so the identity comes from the enumerator even where a
 * probe has opened the interface.
 */
#include "access/usb/UsbInterfaceList.h"

#include "access/usb/UsbPortKeys.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "utility/PropertyCollection.h"

#include <Poco/Logger.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.UsbPortEnumerator");
    return instance;
}

} // namespace

void UsbInterfaceList::append(std::vector<utility::PropertyCollection>& list, const Probe& probe)
{
    poco_information(logger(), "Search knx usb interfaces");
    auto& enumerator = io::usb::UsbDriverEnumerator::instance();
    enumerator.enumerate();
    const std::vector<io::usb::UsbDeviceInfo> devices = enumerator.getDeviceInfos();
    // The position in the scan, not in the output list, is the index that opens an interface: if
    // the second of three fails, the list gains indexes 0 and 2.
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        const io::usb::UsbDeviceInfo& device = devices[i];
        try
        {
            utility::PropertyCollection collection;
            if (probe)
                probe(i, collection);
            else
                collection.setProperty(UsbPortKeys::KnxUsbIndex, Poco::Int32(i));
            collection.setProperty(UsbPortKeys::UsbVendorId, device.getVendorId());
            collection.setProperty(UsbPortKeys::UsbProductId, device.getProductId());
            collection.setProperty(UsbPortKeys::UsbManufacturerString, device.getManufacturer());
            collection.setProperty(UsbPortKeys::UsbProductString, device.getProduct());
            if (!device.getSerialNumber().empty())
                collection.setProperty(UsbPortKeys::UsbSerialNumberString, device.getSerialNumber());
            // Appended last, so a failure above leaves no half-filled entry in the list.
            list.push_back(collection);
        }
        catch (...)
        {
            // An interface that cannot be opened is left out; the others are still listed.
        }
    }
}

} // namespace tarvo::access
