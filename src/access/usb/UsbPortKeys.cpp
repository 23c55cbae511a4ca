/*
 * Creates each key text once and binds two sets of references to it, those of UsbPortKeys and
 * those of UsbPort. Both sets refer to the same string objects, so a property stored under a key
 * of one class is found with the key of the other. Objects at namespace scope are initialised from
 * top to bottom within a source file, so moving the port's references above the texts would bind
 * them too early.
 */
#include "access/usb/UsbPortKeys.h"

#include "access/usb/UsbPort.h"
#include "utility/Lasting.h"

namespace tarvo::access {

const std::string& UsbPortKeys::ConnectorTypeLabel = utility::lastingText("knx.usb");
const std::string& UsbPortKeys::KnxUsbIndex = utility::lastingText("knx.usb.index.internal");
const std::string& UsbPortKeys::UsbVendorId = utility::lastingText("knx.usb.vendor_id");
const std::string& UsbPortKeys::UsbProductId = utility::lastingText("knx.usb.product_id");
const std::string& UsbPortKeys::UsbManufacturerString = utility::lastingText("knx.usb.manufacturer_string");
const std::string& UsbPortKeys::UsbProductString = utility::lastingText("knx.usb.product_string");
const std::string& UsbPortKeys::UsbSerialNumberString = utility::lastingText("knx.usb.serial_number_string");

// The port's names of the keys, bound here, after the texts they name.
const std::string& UsbPort::ConnectorTypeLabel = UsbPortKeys::ConnectorTypeLabel;
const std::string& UsbPort::KnxUsbIndex = UsbPortKeys::KnxUsbIndex;
const std::string& UsbPort::UsbVendorId = UsbPortKeys::UsbVendorId;
const std::string& UsbPort::UsbProductId = UsbPortKeys::UsbProductId;
const std::string& UsbPort::UsbManufacturerString = UsbPortKeys::UsbManufacturerString;
const std::string& UsbPort::UsbProductString = UsbPortKeys::UsbProductString;
const std::string& UsbPort::UsbSerialNumberString = UsbPortKeys::UsbSerialNumberString;

} // namespace tarvo::access
