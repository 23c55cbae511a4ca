/*
 * Splits the body of one USB transfer into numbered HID reports and appends them to the caller's
 * list in sending order. The first report carries the transfer header with the total length and
 * the protocol, and the later ones carry body octets alone.
 */
#include "access/usb/UsbPort.h"

#include "access/core/TransportPacket.h"
#include "access/usb/UsbPortTransport.h"
#include "frame/Buffer.h"
#include "frame/usb/HIDReportFrame.h"
#include "frame/usb/HIDReportFrameStart.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo::access {

using frame::Buffer;
using frame::usb::HIDReport;
using frame::usb::HIDReportFrame;
using frame::usb::HIDReportFrameStart;

void UsbPort::createReports(std::vector<std::shared_ptr<TransportPacket>>& reports,
                            const std::vector<std::uint8_t>& body, std::uint8_t protocolId, std::uint8_t emiId)
{
    const std::size_t n = body.size();
    // This bound keeps the count at five reports or fewer, since 53 + 4 * 61 = 297 octets fill
    // exactly five.
    if (n > UsbPortTransport::MaxBody)
        throw Poco::RangeException(fmt::format("USB transfer body of {} octets exceeds {}", n, UsbPortTransport::MaxBody));
    const bool single = n <= HIDReport::StartBody;
    // Rounds up the octets left after the first report. With 53 octets there and 61 in each later
    // report, a body of 100 leaves 47, and 1 + (47 + 60) / 61 gives 2 reports.
    const std::size_t count =
        single ? 1 : 1 + (n - HIDReport::StartBody + HIDReport::PartialBody - 1) / HIDReport::PartialBody;
    const Buffer all(const_cast<std::uint8_t*>(body.data()), n, Buffer::Reference);

    HIDReportFrameStart first;
    first.setSequenceNumber(1);
    first.setPacketType(single ? frame::usb::PacketStartEnd : frame::usb::PacketStartPartial);
    const std::size_t firstBody = std::min(n, HIDReport::StartBody);
    // The data length covers this report only, header included, while the body length below is
    // that of the whole transfer.
    first.setDataLength(static_cast<std::uint8_t>(HIDReport::HeaderLength + firstBody));
    first.setHeaderLength(HIDReport::HeaderLength);
    first.setBodyLength(static_cast<std::uint16_t>(n));
    first.setProtocolID(protocolId);
    first.setEMIID(emiId);
    if (firstBody > 0)
        first.setBuffer(HIDReportFrameStart::ReportBody.octet, all.getBuffer(0, firstBody));
    reports.push_back(std::make_shared<TransportPacket>(first.getVector()));

    std::size_t offset = firstBody;
    for (std::size_t i = 2; i <= count; ++i)
    {
        const std::size_t carried = std::min(n - offset, HIDReport::PartialBody);
        HIDReportFrame report;
        report.setSequenceNumber(static_cast<std::uint8_t>(i));
        report.setPacketType(i == count ? frame::usb::PacketEndPartial : frame::usb::PacketPartial);
        // Without a transfer header the data length is just the octets carried.
        report.setDataLength(static_cast<std::uint8_t>(carried));
        report.setBuffer(HIDReportFrame::ReportBody.octet, all.getBuffer(offset, carried));
        reports.push_back(std::make_shared<TransportPacket>(report.getVector()));
        offset += carried;
    }
}

} // namespace tarvo::access
