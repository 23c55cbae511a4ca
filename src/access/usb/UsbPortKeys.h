#pragma once

#include <string>

namespace tarvo::access {

/// The property keys of a USB port and of a found USB interface.
struct UsbPortKeys
{
    static const std::string& ConnectorTypeLabel;
    static const std::string& KnxUsbIndex;
    static const std::string& UsbVendorId;
    static const std::string& UsbProductId;
    static const std::string& UsbManufacturerString;
    static const std::string& UsbProductString;
    static const std::string& UsbSerialNumberString;
};

} // namespace tarvo::access
