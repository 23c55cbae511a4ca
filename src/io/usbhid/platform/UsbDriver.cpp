/*
 * Forwards the public driver calls to one shared UsbDriverImpl, which holds the descriptor, ids
 * and time-out. The implementation is made in the constructor, so _impl is set for the whole life
 * of the object.
 */
#include "io/usbhid/platform/UsbDriver.h"

#include "io/usbhid/platform/UsbDriverImpl.h"

namespace tarvo::io::usb {

UsbDriver::UsbDriver()
    : _impl(std::make_shared<UsbDriverImpl>())
{
}

UsbDriver::UsbDriver(std::uint32_t index)
    : UsbDriver()
{
    // The delegated constructor has finished by now, so a throw here still runs the destructor.
    _impl->open(index);
}

UsbDriver::~UsbDriver()
{
    // An exception leaving a destructor would end the process.
    try
    {
        close();
    }
    catch (...)
    {
    }
}

void UsbDriver::open(std::uint32_t index)
{
    _impl->open(index);
}

void UsbDriver::close()
{
    _impl->close();
}

bool UsbDriver::isOpen() const
{
    return _impl->isOpen();
}

void UsbDriver::send(const std::uint8_t* data, std::size_t length)
{
    _impl->send(data, length);
}

std::size_t UsbDriver::receive(std::uint8_t* buffer, std::size_t capacity)
{
    return _impl->receive(buffer, capacity);
}

void UsbDriver::setRxTimeout(std::uint32_t milliseconds)
{
    _impl->setRxTimeout(milliseconds);
}

std::uint32_t UsbDriver::getRxTimeout() const
{
    return _impl->getRxTimeout();
}

std::uint32_t UsbDriver::getVendorId() const
{
    return _impl->getVendorId();
}

std::uint32_t UsbDriver::getProductId() const
{
    return _impl->getProductId();
}

// The three texts are always empty, open or not.
std::string UsbDriver::getUsbManufacturerString() const
{
    return std::string();
}

std::string UsbDriver::getUsbProductString() const
{
    return std::string();
}

std::string UsbDriver::getUsbSerialNumberString() const
{
    return std::string();
}

} // namespace tarvo::io::usb
