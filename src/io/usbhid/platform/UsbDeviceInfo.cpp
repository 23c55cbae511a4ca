/*
 * Builds the device records; the path is taken by value and moved into place.
 */
#include "io/usbhid/platform/UsbDeviceInfo.h"

namespace tarvo::io::usb {

UsbDeviceInfo::UsbDeviceInfo() = default;

UsbDeviceInfo::UsbDeviceInfo(std::string path, std::uint32_t vendorId, std::uint32_t productId)
    : _path(std::move(path))
    , _vendorId(vendorId)
    , _productId(productId)
{
}

} // namespace tarvo::io::usb
