#pragma once

#include "access/usb/UsbPortTransport.h"
#include "io/usbhid/platform/UsbDriver.h"

#include <array>

namespace Poco {
class Logger;
}

namespace tarvo::access {

/// The USB transport over the hiddev driver: openDevice opens the device and starts the
/// receive worker, close stops it and closes the device.
class UsbPortTransportDriver : public UsbPortTransport
{
public:
    UsbPortTransportDriver();
    ~UsbPortTransportDriver() override;

    void openDevice(std::uint32_t index) override;
    std::uint32_t getVendorId() override;
    std::uint32_t getProductId() override;
    std::string getUsbManufacturerString() override;
    std::string getUsbProductString() override;
    std::string getUsbSerialNumberString() override;
    void close() override;

    io::usb::UsbDriver& getDriver() { return _driver; }

protected:
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void rxImpl() override;

private:
    io::usb::UsbDriver _driver;
    std::array<std::uint8_t, 64> _rxBuffer{};
    Poco::Logger& _logger;
};

} // namespace tarvo::access
