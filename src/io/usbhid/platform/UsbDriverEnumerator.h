#pragma once

#include "io/usbhid/platform/UsbDeviceInfo.h"

#include <cstdint>
#include <vector>

namespace tarvo::io::usb {

/// The process-wide list of accepted hiddev devices; a device's index is its position.
class UsbDriverEnumerator
{
public:
    static const char* const DevicePattern;

    /// Made on first use, which enumerates once; never destroyed.
    static UsbDriverEnumerator& instance();

    /// Rebuilds the list from the hiddev nodes, in ascending path order.
    void enumerate();
    const std::vector<UsbDeviceInfo>& getDeviceInfos() const;
    bool match(std::uint32_t vendorId, std::uint32_t productId) const;

private:
    UsbDriverEnumerator();

    std::vector<UsbDeviceInfo> _devices;
};

} // namespace tarvo::io::usb
