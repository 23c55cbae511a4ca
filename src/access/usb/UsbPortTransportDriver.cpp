/*
 * Connects the transport to the USB driver. Sent reports go from txImpl to the driver and are then
 * routed as sent, while the receive worker runs rxImpl, which hands what it reads to onReceive.
 * The device must be open for as long as that worker runs, which sets the order in openDevice and
 * close.
 */
#include "access/usb/UsbPortTransportDriver.h"

#include "access/core/TransportPacket.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::access {

UsbPortTransportDriver::UsbPortTransportDriver()
    : _logger(Poco::Logger::get("tarvo.access.UsbPort"))
{
}

UsbPortTransportDriver::~UsbPortTransportDriver()
{
    // Waiting for the base destructor would be too late, as the driver and the receive buffer used
    // by rxImpl are destroyed before it runs.
    stopWorkers();
    try
    {
        _driver.close();
    }
    catch (...)
    {
    }
}

void UsbPortTransportDriver::openDevice(std::uint32_t index)
{
    _driver.open(index);
    // Comes after the open, so a failed open leaves no worker behind.
    startRxThread(0);
}

std::uint32_t UsbPortTransportDriver::getVendorId()
{
    return _driver.getVendorId();
}

std::uint32_t UsbPortTransportDriver::getProductId()
{
    return _driver.getProductId();
}

std::string UsbPortTransportDriver::getUsbManufacturerString()
{
    return _driver.getUsbManufacturerString();
}

std::string UsbPortTransportDriver::getUsbProductString()
{
    return _driver.getUsbProductString();
}

std::string UsbPortTransportDriver::getUsbSerialNumberString()
{
    return _driver.getUsbSerialNumberString();
}

void UsbPortTransportDriver::close()
{
    stopRxThread();
    _driver.close();
}

void UsbPortTransportDriver::txImpl(std::shared_ptr<connector::Packet> packet)
{
    const auto report = TransportPacket::convert(packet);
    if (!report)
        return;
    try
    {
        const std::vector<std::uint8_t>& bytes = report->getBuffer();
        if (bytes.empty())
            throw Poco::RangeException("USB report without octets");
        _driver.send(bytes.data(), bytes.size());
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(_logger, e.displayText());
        // Passing the exception on tells the sender and keeps the unsent report from being routed
        // as sent.
        throw;
    }
    routeTx(report);
}

void UsbPortTransportDriver::rxImpl()
{
    try
    {
        const std::size_t received = _driver.receive(_rxBuffer.data(), _rxBuffer.size());
        if (received > 1)
            onReceive(_rxBuffer.data(), received);
    }
    catch (const Poco::Exception& e)
    {
        poco_error(_logger, fmt::format("Error in rxImpl, {}", e.displayText()));
        // Listeners learn of the failure before the exception leaves for the worker.
        routeEvent(EventConnectionTerminated);
        throw;
    }
}

} // namespace tarvo::access
