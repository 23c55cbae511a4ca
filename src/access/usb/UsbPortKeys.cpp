#include "access/usb/UsbPortKeys.h"

namespace tarvo::access {

const std::string UsbPortKeys::ConnectorTypeLabel = "knx.usb";
const std::string UsbPortKeys::KnxUsbIndex = "knx.usb.index.internal";
const std::string UsbPortKeys::UsbVendorId = "knx.usb.vendor_id";
const std::string UsbPortKeys::UsbProductId = "knx.usb.product_id";
const std::string UsbPortKeys::UsbManufacturerString = "knx.usb.manufacturer_string";
const std::string UsbPortKeys::UsbProductString = "knx.usb.product_string";
const std::string UsbPortKeys::UsbSerialNumberString = "knx.usb.serial_number_string";

} // namespace tarvo::access
