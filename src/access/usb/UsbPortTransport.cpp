/*
 * Turns received HID reports back into transfers and keeps the reports of concurrent senders
 * apart. onReceive drives a state machine with two states: addReport checks each report and adds
 * it to the pending list, and routePacket joins the list once the transfer is complete. The list
 * is not cleared when a transfer ends or fails, but when the next report arrives in the idle
 * state.
 */
#include "access/usb/UsbPortTransport.h"

#include "access/core/KnxPacket.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPacket.h"
#include "connector/ConnectorNotificationHandler.h"
#include "frame/usb/HIDReportFrame.h"
#include "frame/usb/HIDReportFrameStart.h"

#include <Poco/Exception.h>

namespace tarvo::access {

using frame::Buffer;
using frame::usb::HIDReport;
using frame::usb::HIDReportFrame;
using frame::usb::HIDReportFrameStart;

UsbPortTransport::UsbPortTransport()
{
    setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
}

UsbPortTransport::~UsbPortTransport()
{
    // The workers must end before the reassembly state and the mutex they use are destroyed.
    stopWorkers();
}

void UsbPortTransport::close() {}

std::string UsbPortTransport::getDescription() const
{
    return std::string();
}

void UsbPortTransport::send(std::shared_ptr<connector::Packet> packet)
{
    Poco::Mutex::ScopedLock lock(_sendMutex);
    QueueConnector::send(std::move(packet));
}

void UsbPortTransport::sendReports(const std::vector<std::shared_ptr<TransportPacket>>& reports)
{
    Poco::Mutex::ScopedLock lock(_sendMutex);
    for (const auto& report : reports)
        send(report);
}

void UsbPortTransport::onReceive(const std::uint8_t* data, std::size_t length)
{
    // Anything but a full report with the expected report ID is dropped without touching a pending
    // transfer.
    if (data == nullptr || length != HIDReport::Size || data[0] != HIDReport::ReportId)
        return;
    const auto packet = std::make_shared<UsbPacket>(data, length);
    const std::uint8_t type = data[1] & 0x0F;
    if (_assemblyState == Assembling)
    {
        switch (type)
        {
        case frame::usb::PacketStartEnd:
        case frame::usb::PacketStartPartial:
            // A new transfer abandons the pending one and is handled afresh below.
            _assemblyState = Idle;
            break;
        case frame::usb::PacketPartial:
            // A refused report gives up the whole transfer, since the missing part could not be
            // filled in later.
            if (!addReport(packet))
                _assemblyState = Idle;
            return;
        case frame::usb::PacketEndPartial:
            if (addReport(packet))
                routePacket();
            _assemblyState = Idle;
            return;
        default:
            // An unknown packet type drops the report and the pending transfer with it.
            _assemblyState = Idle;
            return;
        }
    }
    // An empty list makes addReport expect sequence number 1. A continuing report that arrives
    // while idle matches neither branch below and is ignored.
    _pendingReports.clear();
    if (type == frame::usb::PacketStartEnd)
    {
        if (addReport(packet))
            routePacket();
    }
    else if (type == frame::usb::PacketStartPartial)
    {
        if (addReport(packet))
            _assemblyState = Assembling;
    }
}

bool UsbPortTransport::addReport(const std::shared_ptr<UsbPacket>& packet)
{
    std::vector<std::uint8_t>& bytes = packet->getBuffer();
    if (bytes.empty())
        throw Poco::RangeException("USB report without octets");
    const HIDReportFrame report(bytes.data(), bytes.size(), Buffer::Reference);
    const std::size_t sequence = report.getSequenceNumber();
    const std::size_t dataLength = report.getDataLength();
    // The number must follow the reports already held: with two pending only 3 is accepted, so a
    // repeated 2 or a skipped 4 is refused.
    if (sequence < 1 || sequence > HIDReport::MaxSequenceNumber || sequence != _pendingReports.size() + 1)
        return false;
    // The first data length includes the transfer header, so a value no greater than the header
    // means no body. This also keeps the subtraction in routePacket above zero.
    if (sequence == 1 && dataLength <= HIDReport::HeaderLength)
        return false;
    // A data length that reaches past the report's end is a malformed report.
    if (dataLength > HIDReport::MaxData)
        return false;
    _pendingReports.push_back(packet);
    return true;
}

void UsbPortTransport::routePacket()
{
    if (_pendingReports.empty())
        return;
    for (const auto& report : _pendingReports)
        routeRx(report);

    std::vector<std::uint8_t>& firstBytes = _pendingReports.front()->getBuffer();
    const HIDReportFrameStart first(firstBytes.data(), firstBytes.size(), Buffer::Reference);
    const std::uint8_t protocolId = first.getProtocolID();
    // A transfer of another protocol goes no further, though its raw reports have been routed by
    // now.
    if (protocolId != frame::usb::ProtocolKnxTunnel && protocolId != frame::usb::ProtocolDeviceFeature)
        return;

    std::vector<std::uint8_t> body;
    // The most these reports can carry; three give 53 + 2 * 61 = 175 octets.
    body.reserve(HIDReport::StartBody + (_pendingReports.size() - 1) * HIDReport::PartialBody);
    const auto append = [&body](const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t count) {
        body.insert(body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
    };
    append(firstBytes, HIDReportFrameStart::ReportBody.octet, first.getDataLength() - HIDReport::HeaderLength);
    for (std::size_t i = 1; i < _pendingReports.size(); ++i)
    {
        const std::vector<std::uint8_t>& bytes = _pendingReports[i]->getBuffer();
        // Later reports have no transfer header, so their data length counts body octets alone.
        // The copy has no range check of its own and relies on the limit in addReport.
        append(bytes, HIDReportFrame::ReportBody.octet, bytes[2]);
    }

    if (protocolId == frame::usb::ProtocolKnxTunnel)
        routeRx(std::make_shared<KnxPacket>(body));
    else
        routeRx(std::make_shared<DeviceFeaturePacket>(body, first.getEMIID()));
}

} // namespace tarvo::access
