#pragma once

#include "io/usbhid/platform/CurrentHiddevSystem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Poco {
class Logger;
}

namespace tarvo::io::usb {

/// The Linux hiddev implementation: output reports through the usage ioctls, input reports
/// as event records. It takes no lock: one receiver at a time, and sends must not overlap.
class UsbDriverImpl
{
public:
    static constexpr std::size_t ReportSize = 64;
    static constexpr std::uint32_t DefaultRxTimeout = 200;

    explicit UsbDriverImpl(std::shared_ptr<HiddevSystem> system = currentHiddevSystem());
    ~UsbDriverImpl();

    UsbDriverImpl(const UsbDriverImpl&) = delete;
    UsbDriverImpl& operator=(const UsbDriverImpl&) = delete;

    void open(std::uint32_t index);
    void close();
    bool isOpen() const;
    /// One report, its report id first; at least 2 and at most 1025 octets.
    void send(const std::uint8_t* data, std::size_t length);
    /// One report of 64 octets, or 0 after the receive time-out.
    std::size_t receive(std::uint8_t* buffer, std::size_t capacity);

    void setRxTimeout(std::uint32_t milliseconds) { _rxTimeout = milliseconds; }
    std::uint32_t getRxTimeout() const { return _rxTimeout; }
    std::uint32_t getIndex() const { return _index; }
    std::uint32_t getVendorId() const { return _vendorId; }
    std::uint32_t getProductId() const { return _productId; }

private:
    /// Waits at most the receive time-out for fd to become readable, across EINTR.
    bool waitReadable();
    void closeDescriptor();

    std::array<hiddev_event, ReportSize> _events{};
    std::uint32_t _index = 0;
    std::uint32_t _rxTimeout = DefaultRxTimeout;
    int _fd = -1;
    std::uint32_t _usageCode = 0;
    std::uint32_t _vendorId = 0;
    std::uint32_t _productId = 0;
    std::shared_ptr<HiddevSystem> _system;
    Poco::Logger& _logger;
};

} // namespace tarvo::io::usb
