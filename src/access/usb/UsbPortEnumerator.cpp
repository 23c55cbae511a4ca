#include "access/usb/UsbPortEnumerator.h"

#include "access/core/AccessPortFactory.h"
#include "access/usb/UsbInterfaceList.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortKeys.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

namespace tarvo::access {

void UsbPortEnumerator::enumerate(std::vector<utility::PropertyCollection>& list, bool open)
{
    enumerate(UsbPortKeys::ConnectorTypeLabel, list, open);
}

void UsbPortEnumerator::enumerate(const std::string& label, std::vector<utility::PropertyCollection>& list,
                                  bool open)
{
    UsbInterfaceList::Probe probe;
    if (open)
    {
        probe = [&label](std::size_t index, utility::PropertyCollection& collection) {
            const auto port = std::dynamic_pointer_cast<UsbPort>(AccessPortFactory::instance().create(label));
            if (!port)
                throw Poco::Exception("Not a usb port type");
            port->probe(static_cast<int>(index), collection);
        };
    }
    UsbInterfaceList::append(list, probe);
}

} // namespace tarvo::access
