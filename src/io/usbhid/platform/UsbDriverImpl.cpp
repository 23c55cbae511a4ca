/*
 * Drives one hiddev node, from the enumerator's list to a descriptor that send and receive share.
 * A negative _fd means closed, and every operation tests that first. Sending stores the values in
 * the kernel's report and then has it transmitted; receiving waits for event records and gathers
 * one value from each until a 64-byte report is full. Failures are raised as Poco exceptions,
 * while a time-out is an ordinary result of 0.
 */
#include "io/usbhid/platform/UsbDriverImpl.h"

#include "frame/usb/HIDReportDecoder.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tarvo::io::usb {

namespace {

constexpr std::size_t EventSize = sizeof(hiddev_event);
constexpr std::size_t MaxValues = HID_MAX_MULTI_USAGES;

// Splits the time so that tv_usec stays below one million, as select requires: 1500000 becomes 1 s
// and 500000 us.
timeval toTimeval(std::chrono::microseconds time)
{
    timeval value{};
    value.tv_sec = static_cast<decltype(value.tv_sec)>(time.count() / 1000000);
    value.tv_usec = static_cast<decltype(value.tv_usec)>(time.count() % 1000000);
    return value;
}

} // namespace

UsbDriverImpl::UsbDriverImpl(std::shared_ptr<HiddevSystem> system)
    : _system(std::move(system))
    , _logger(Poco::Logger::get("tarvo.io.usb.UsbDriverImpl_UNIX"))
{
}

UsbDriverImpl::~UsbDriverImpl()
{
    closeDescriptor();
}

void UsbDriverImpl::open(std::uint32_t index)
{
    // An open driver keeps its device even when another index is asked for.
    if (isOpen())
        return;
    const auto& devices = UsbDriverEnumerator::instance().getDeviceInfos();
    // The index counts positions in the list as last enumerated, so an empty list refuses every
    // index.
    if (index >= devices.size() || devices[index].getPath().empty())
        throw Poco::IOException("Failed to open port", static_cast<int>(index));
    const UsbDeviceInfo& device = devices[index];
    const int fd = _system->open(device.getPath(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
    {
        _fd = -1;
        throw Poco::IOException("Unable to open device");
    }
    _fd = fd;
    hiddev_usage_ref usage{};
    usage.report_type = HID_REPORT_TYPE_OUTPUT;
    usage.report_id = 1;
    usage.field_index = 0;
    usage.usage_index = 0;
    // Looks up the code of the first usage in output report 1, which send puts into each request.
    // A failed lookup does not fail the open; the code is then 0.
    _usageCode = _system->getUsageCode(_fd, usage) < 0 ? 0 : usage.usage_code;
    hiddev_devinfo info{};
    // A node that cannot answer this is given up. The descriptor is closed before the throw, so
    // isOpen is false again and open can be retried.
    if (_system->getDeviceInfo(_fd, info) < 0)
    {
        closeDescriptor();
        throw Poco::IOException("Unable to get device information");
    }
    _index = index;
    _vendorId = device.getVendorId();
    _productId = device.getProductId();
}

void UsbDriverImpl::close()
{
    if (!isOpen())
        return;
    // The vendor and product ids keep their last values after closing; only the index is reset.
    closeDescriptor();
    _index = 0;
}

void UsbDriverImpl::closeDescriptor()
{
    // The test and the reset to -1 make repeated calls harmless, so the destructor may follow
    // close without closing a descriptor number twice.
    if (_fd >= 0)
        _system->close(_fd);
    _fd = -1;
}

bool UsbDriverImpl::isOpen() const
{
    return _fd >= 0;
}

void UsbDriverImpl::send(const std::uint8_t* data, std::size_t length)
{
    if (!isOpen())
        throw Poco::Exception("Port not open");
    // A report id alone carries no value, and the usage record holds at most MaxValues.
    if (data == nullptr || length < 2 || length - 1 > MaxValues)
        throw Poco::InvalidArgumentException(fmt::format("Invalid USB report length {}", length));
    // Tested first so that the dump is built only when it will be logged.
    if (_logger.debug())
    {
        poco_debug(_logger, fmt::format("usb tx: {} byte(s)\n{}", length, frame::usb::dumpReport(data, length)));
    }
    hiddev_usage_ref_multi usages{};
    usages.uref.report_type = HID_REPORT_TYPE_OUTPUT;
    usages.uref.report_id = data[0];
    usages.uref.field_index = 0;
    usages.uref.usage_index = 0;
    usages.uref.usage_code = _usageCode;
    usages.num_values = static_cast<decltype(usages.num_values)>(length - 1);
    // Octet 0 is the report id, so values start at octet 1: a 64-octet report gives 63 values. The
    // cast makes them signed, 0xFF becoming -1.
    for (std::size_t i = 0; i + 1 < length; ++i)
        usages.values[i] = static_cast<std::int8_t>(data[i + 1]);
    // Must come before setReport, which transmits what the kernel's report holds at that moment.
    if (_system->setUsages(_fd, usages) != 0)
    {
        poco_error(_logger, "Send failed: HIDIOCSUSAGES");
        throw Poco::IOException("IO Error, unable to set USB Report data");
    }
    hiddev_report_info report{};
    report.report_type = HID_REPORT_TYPE_OUTPUT;
    report.report_id = 1;
    report.num_fields = 1;
    if (_system->setReport(_fd, report) != 0)
    {
        poco_error(_logger, "Send failed: HIDIOCSREPORT");
        throw Poco::IOException("IO Error, unable to set USB Report");
    }
}

bool UsbDriverImpl::waitReadable()
{
    using Clock = std::chrono::steady_clock;
    std::chrono::microseconds left = std::chrono::milliseconds(_rxTimeout);
    for (;;)
    {
        timeval limit = toTimeval(left);
        const Clock::time_point before = Clock::now();
        const int result = _system->waitReadable(_fd, limit);
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        // Copied at once, since the logging below may change errno.
        const int error = errno;
        if (error != EINTR)
        {
            poco_error(_logger, fmt::format("Poll (select) failed with errno {}", error));
            throw Poco::IOException("Receive Error");
        }
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before);
        // A signal must not restart the full wait: with 200 ms set and 50 ms spent, 150 ms remain.
        // At zero, select still polls once more.
        left = spent >= left ? std::chrono::microseconds(0) : left - spent;
    }
}

std::size_t UsbDriverImpl::receive(std::uint8_t* buffer, std::size_t capacity)
{
    if (!isOpen())
        return 0;
    if (buffer == nullptr || capacity < ReportSize)
    {
        poco_error(_logger, fmt::format("USB buffer size must be at least 64 bytes, received {}", capacity));
        throw Poco::IOException("Receive buffer too small for USB report");
    }
    // The kernel delivers the values only; the report id is always 1.
    buffer[0] = 1;
    std::size_t position = 1;
    // The 63 values may arrive over several reads. After 40 records, position is 41 and 23 are
    // still expected, filling octets 41 to 63.
    std::size_t expected = ReportSize - 1;
    while (expected > 0)
    {
        // Each pass gets the whole time-out anew. On 0 the buffer may already hold part of a
        // report and must not be used.
        if (!waitReadable())
            return 0;
        // Asks for no more records than the report still lacks, so _events cannot overflow and no
        // value of the next report is taken.
        const long result = _system->read(_fd, _events.data(), expected * EventSize);
        if (result < 0)
        {
            const int error = errno;
            poco_error(_logger, fmt::format("Read failed with errno {}", error));
            poco_error(_logger, fmt::format("Read length {}, iter {}, expected {}", result, position, expected));
            throw Poco::IOException("Can not read from device", error);
        }
        const std::size_t records = std::min(static_cast<std::size_t>(result) / EventSize, expected);
        // The mask undoes sign extension: -1 becomes 0xFF.
        for (std::size_t i = 0; i < records; ++i)
            buffer[position + i] = static_cast<std::uint8_t>(_events[i].value & 0xFF);
        position += records;
        expected -= records;
    }
    if (_logger.debug())
    {
        poco_debug(_logger,
                   fmt::format("usb rx: {} byte(s)\n{}", ReportSize, frame::usb::dumpReport(buffer, ReportSize)));
    }
    return ReportSize;
}

} // namespace tarvo::io::usb
