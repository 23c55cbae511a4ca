#include "io/usbhid/platform/UsbVendors.h"

#include <algorithm>

namespace tarvo::io::usb {

UsbVendors& UsbVendors::instance()
{
    // A function-local static: made once under the runtime's own lock, destroyed at exit.
    static UsbVendors vendors;
    return vendors;
}

void UsbVendors::clear()
{
    _devices.clear();
}

const std::vector<UsbVendors::Device>& UsbVendors::getDevices() const
{
    return _devices;
}

void UsbVendors::appendDevices(const std::vector<Device>& devices)
{
    _devices.insert(_devices.end(), devices.begin(), devices.end());
}

bool UsbVendors::find(std::uint32_t vendorId, std::uint32_t productId) const
{
    return std::find(_devices.begin(), _devices.end(), Device{vendorId, productId}) != _devices.end();
}

} // namespace tarvo::io::usb
