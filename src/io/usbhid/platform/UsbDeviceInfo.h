/*
 * Keeps what is needed to list a device and open it again later. Path and ids have no setters;
 * they come from the constructor.
 */
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::io::usb {

/// One accepted hiddev device: its node and ids (the texts stay empty on this platform).
class UsbDeviceInfo
{
public:
    UsbDeviceInfo();
    UsbDeviceInfo(std::string path, std::uint32_t vendorId, std::uint32_t productId);

    // The reference lives only as long as this object, so rebuilding the vector that holds it ends
    // it.
    const std::string& getPath() const { return _path; }
    std::uint32_t getVendorId() const { return _vendorId; }
    std::uint32_t getProductId() const { return _productId; }
    const std::string& getManufacturer() const { return _manufacturer; }
    const std::string& getProduct() const { return _product; }
    const std::string& getSerialNumber() const { return _serialNumber; }
    void setManufacturer(const std::string& text) { _manufacturer = text; }
    void setProduct(const std::string& text) { _product = text; }
    void setSerialNumber(const std::string& text) { _serialNumber = text; }

private:
    // Empty in a default-made object, which UsbDriverImpl::open refuses as a port.
    std::string _path;
    std::uint32_t _vendorId = 0;
    std::uint32_t _productId = 0;
    std::string _manufacturer;
    std::string _product;
    std::string _serialNumber;
};

} // namespace tarvo::io::usb
