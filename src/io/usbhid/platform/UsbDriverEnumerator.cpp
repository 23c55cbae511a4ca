/*
 * Builds the list of devices that a driver can open by index. Each hiddev node is opened briefly,
 * asked for its ids, and kept only if UsbVendors lists the pair. The accepted pairs must therefore
 * be set before enumerate runs; a later change shows only after another run.
 */
#include "io/usbhid/platform/UsbDriverEnumerator.h"

#include "io/usbhid/platform/CurrentHiddevSystem.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "utility/Lasting.h"

#include <fcntl.h>

#include <set>

namespace tarvo::io::usb {

const char* const UsbDriverEnumerator::DevicePattern = "/dev/usb/hiddev*";

UsbDriverEnumerator& UsbDriverEnumerator::instance()
{
    // The constructor is private, so std::make_unique could not call it.
    static UsbDriverEnumerator& enumerator =
        utility::lasting(std::unique_ptr<UsbDriverEnumerator>(new UsbDriverEnumerator));
    return enumerator;
}

UsbDriverEnumerator::UsbDriverEnumerator()
{
    enumerate();
}

void UsbDriverEnumerator::enumerate()
{
    // Ends all references into the old list, and the indexes may now mean other devices.
    _devices.clear();
    const std::shared_ptr<HiddevSystem> system = currentHiddevSystem();
    const std::vector<std::string> found = system->glob(DevicePattern);
    // Ordered by text: hiddev10 comes before hiddev2.
    const std::set<std::string> paths(found.begin(), found.end());
    for (const std::string& path : paths)
    {
        const int fd = system->open(path, O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        hiddev_devinfo info{};
        if (system->getDeviceInfo(fd, info) >= 0)
        {
            // The kernel's id fields are signed 16-bit. Widened directly, 0x8001 would become
            // 0xFFFF8001 and match no listed pair.
            const auto vendor = static_cast<std::uint16_t>(info.vendor);
            const auto product = static_cast<std::uint16_t>(info.product);
            if (match(vendor, product))
                _devices.emplace_back(path, vendor, product);
        }
        system->close(fd);
    }
}

const std::vector<UsbDeviceInfo>& UsbDriverEnumerator::getDeviceInfos() const
{
    return _devices;
}

bool UsbDriverEnumerator::match(std::uint32_t vendorId, std::uint32_t productId) const
{
    return UsbVendors::instance().find(vendorId, productId);
}

} // namespace tarvo::io::usb
