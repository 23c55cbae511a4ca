#include "access/usb/UsbPortEnumerator.h"

#include "access/usb/UsbPortKeys.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <mutex>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.UsbPortEnumerator");
    return instance;
}

std::mutex& probeMutex()
{
    static std::mutex mutex;
    return mutex;
}

UsbPortEnumerator::Probe& currentProbe()
{
    static UsbPortEnumerator::Probe probe;
    return probe;
}

UsbPortEnumerator::Probe probe()
{
    std::lock_guard<std::mutex> lock(probeMutex());
    return currentProbe();
}

} // namespace

void UsbPortEnumerator::setProbe(Probe step)
{
    std::lock_guard<std::mutex> lock(probeMutex());
    currentProbe() = std::move(step);
}

void UsbPortEnumerator::enumerate(std::vector<utility::PropertyCollection>& list, bool open)
{
    enumerate(UsbPortKeys::ConnectorTypeLabel, list, open);
}

void UsbPortEnumerator::enumerate(const std::string& label, std::vector<utility::PropertyCollection>& list,
                                  bool open)
{
    poco_information(logger(), "Search knx usb interfaces");
    auto& enumerator = io::usb::UsbDriverEnumerator::instance();
    enumerator.enumerate();
    const std::vector<io::usb::UsbDeviceInfo> devices = enumerator.getDeviceInfos();
    const Probe openStep = open ? probe() : Probe();
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        const io::usb::UsbDeviceInfo& device = devices[i];
        try
        {
            utility::PropertyCollection collection;
            if (open)
            {
                if (!openStep)
                    throw Poco::Exception("Not a usb port type");
                openStep(label, static_cast<std::uint32_t>(i), collection);
            }
            collection.setProperty(UsbPortKeys::UsbVendorId, device.getVendorId());
            collection.setProperty(UsbPortKeys::UsbProductId, device.getProductId());
            collection.setProperty(UsbPortKeys::UsbManufacturerString, device.getManufacturer());
            collection.setProperty(UsbPortKeys::UsbProductString, device.getProduct());
            if (!device.getSerialNumber().empty())
                collection.setProperty(UsbPortKeys::UsbSerialNumberString, device.getSerialNumber());
            list.push_back(collection);
        }
        catch (...)
        {
            // An interface that cannot be opened is left out; the others are still listed.
        }
    }
}

} // namespace tarvo::access
