#pragma once

#include <cstdint>

namespace tarvo::io::usb {
class UsbVendors;
}

namespace tarvo::access {

/// The USB vendor id of this library's own KNX USB interfaces.
constexpr std::uint32_t OwnUsbVendorId = 0x2E1A;

/// Appends the accepted KNX USB interfaces, in order: this library's own first, then
/// those of other makers.
void appendDefaultUsbVendors(io::usb::UsbVendors& list);

/// Replaces the process-wide list with the default one in one step; run it before the
/// first enumeration or open of a USB interface.
void loadDefaultUsbVendors();

} // namespace tarvo::access
