#include "access/usb/UsbPortEnumerator.h"

#include "access/core/AccessPortFactory.h"
#include "access/core/Protocol.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortKeys.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.UsbPortEnumerator");
    return instance;
}

/// Opens the interface at `index` as a port of the label, reads what the port does not
/// learn by opening, and copies all of its properties; the port closes when released.
void probe(const std::string& label, std::size_t index, utility::PropertyCollection& collection)
{
    const auto port = std::dynamic_pointer_cast<UsbPort>(AccessPortFactory::instance().create(label));
    if (!port)
        throw Poco::Exception("Not a usb port type");
    port->open(static_cast<int>(index));
    try
    {
        if (port->getProtocol() != Protocol::cEMI)
            port->getMaskVersion();
        try
        {
            port->getMediaTypes();
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        // Without protocol or mask version the media would only be guessed.
    }
    collection = *port;
}

} // namespace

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
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        const io::usb::UsbDeviceInfo& device = devices[i];
        try
        {
            utility::PropertyCollection collection;
            if (open)
                probe(label, i, collection);
            else
                collection.setProperty(UsbPortKeys::KnxUsbIndex, Poco::Int32(i));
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
