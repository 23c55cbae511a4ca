#pragma once

#include "access/usb/UsbPortTransport.h"

#include <cstdint>
#include <string>

namespace tarvo::test {

/// A USB transport without a device: nothing opens, the identity is empty, and received reports
/// go in through feed(). Header only, for the tests and the fuzz targets alike. A subclass that
/// connects to the transport's signals calls stopWorkers() first in its own destructor.
class DevicelessUsbTransport : public access::UsbPortTransport
{
public:
    void openDevice(std::uint32_t) override {}
    std::uint32_t getVendorId() override { return 0; }
    std::uint32_t getProductId() override { return 0; }
    std::string getUsbManufacturerString() override { return {}; }
    std::string getUsbProductString() override { return {}; }
    std::string getUsbSerialNumberString() override { return {}; }

    /// One received report through the reassembly.
    void feed(const std::uint8_t* data, std::size_t size) { onReceive(data, size); }
};

} // namespace tarvo::test
