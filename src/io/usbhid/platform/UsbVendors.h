#pragma once

#include <Poco/Mutex.h>

#include <cstdint>
#include <vector>

namespace tarvo::io::usb {

/// The process-wide list of accepted USB interfaces, as (vendor id, product id) pairs.
/// It starts empty; with it empty no device is accepted.
///
/// Every operation takes the list's mutex, so one thread may replace the list while
/// another enumerates the interfaces it accepts.
class UsbVendors
{
public:
    struct Device
    {
        std::uint32_t vendorId = 0;
        std::uint32_t productId = 0;

        bool operator==(const Device& other) const
        {
            return vendorId == other.vendorId && productId == other.productId;
        }
    };

    static UsbVendors& instance();

    void clear();
    /// A copy of the list as it is now.
    std::vector<Device> getDevices() const;
    /// Appends in order, duplicates included.
    void appendDevices(const std::vector<Device>& devices);
    /// Replaces the whole list in one step: no reader sees it empty or half filled.
    void replaceDevices(const std::vector<Device>& devices);
    bool find(std::uint32_t vendorId, std::uint32_t productId) const;

private:
    mutable Poco::FastMutex _mutex;
    std::vector<Device> _devices;
};

} // namespace tarvo::io::usb
