/*
 * Keeps the accepted id pairs that device enumeration checks against. Each list operation holds
 * the mutex for its whole body. Poco's FastMutex is not recursive, so a method must not call
 * another locking one while it holds the lock.
 */
#include "io/usbhid/platform/UsbVendors.h"

#include "utility/Lasting.h"

#include <algorithm>

namespace tarvo::io::usb {

UsbVendors& UsbVendors::instance()
{
    // Made once under the runtime's own lock, and kept until the process is gone.
    static UsbVendors& vendors = utility::lasting(std::make_unique<UsbVendors>());
    return vendors;
}

void UsbVendors::clear()
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _devices.clear();
}

std::vector<UsbVendors::Device> UsbVendors::getDevices() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    // The copy is made before the lock is released, so the caller can walk it freely.
    return _devices;
}

void UsbVendors::appendDevices(const std::vector<Device>& devices)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _devices.insert(_devices.end(), devices.begin(), devices.end());
}

void UsbVendors::replaceDevices(const std::vector<Device>& devices)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _devices = devices;
}

bool UsbVendors::find(std::uint32_t vendorId, std::uint32_t productId) const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    // Both ids must match exactly; there is no wildcard, and an empty list gives false.
    return std::find(_devices.begin(), _devices.end(), Device{vendorId, productId}) != _devices.end();
}

} // namespace tarvo::io::usb
