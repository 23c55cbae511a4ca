#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::io::usb {

class UsbDriverImpl;

/// A hiddev KNX USB interface, opened by its index in UsbDriverEnumerator's list. It takes
/// no lock: at most one thread receives, and its users keep sends from overlapping.
class UsbDriver
{
public:
    UsbDriver();
    /// Opens at once; a failure leaves the constructor.
    explicit UsbDriver(std::uint32_t index);
    ~UsbDriver();

    UsbDriver(const UsbDriver&) = delete;
    UsbDriver& operator=(const UsbDriver&) = delete;

    /// Does nothing while open.
    void open(std::uint32_t index);
    void close();
    bool isOpen() const;
    void send(const std::uint8_t* data, std::size_t length);
    /// 64 for a report, 0 after the receive time-out or while closed.
    std::size_t receive(std::uint8_t* buffer, std::size_t capacity);
    void setRxTimeout(std::uint32_t milliseconds);
    std::uint32_t getRxTimeout() const;
    std::uint32_t getVendorId() const;
    std::uint32_t getProductId() const;
    std::string getUsbManufacturerString() const;
    std::string getUsbProductString() const;
    std::string getUsbSerialNumberString() const;

private:
    std::shared_ptr<UsbDriverImpl> _impl;
};

} // namespace tarvo::io::usb
