/*
 * Connects the port to its transport in both directions. Outgoing telegrams from txImpl and
 * sendKnxToBus meet in transmit, which sends the reports and then routes the telegram to the
 * listeners. Incoming packets are told apart by type in onRxPacket.
 */
#include "access/usb/UsbPort.h"

#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPortTransport.h"
#include "frame/usb/HIDReportFrameBase.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

// The send path (cEMI telegram to the interface's EMI form to tunnel reports) and the receive
// path (reassembled transfers back to cEMI, device-feature infos, raw reports).

namespace tarvo::access {

void UsbPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        sendWithConfirm(packet, [this, &packet](const std::shared_ptr<KnxPacket>& converted) {
            transmit(converted, KnxPacket::convert(packet));
        });
    }
    catch (const Poco::Exception& e)
    {
        // A Poco exception ends here and is reported through raiseError, while exceptions of other
        // kinds pass on to the caller.
        poco_error(logger(), fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void UsbPort::sendKnxToBus(const std::shared_ptr<KnxPacket>& packet)
{
    if (packet)
        transmit(wrapToInterfaceEmiFormat(packet), packet);
}

void UsbPort::transmit(const std::shared_ptr<KnxPacket>& converted, const std::shared_ptr<KnxPacket>& telegram)
{
    // A telegram without a converted form is neither sent nor routed.
    if (!converted)
        return;
    std::vector<std::shared_ptr<TransportPacket>> reports;
    createReports(reports, converted->getBuffer(), frame::usb::ProtocolKnxTunnel,
                  convertEmiTypeToInterfaceFormat(getProtocol()));
    // The loaded pointer shares ownership, so the transport lives until sendReports returns even
    // if another thread replaces _transport meanwhile.
    if (const auto transport = std::atomic_load(&_transport))
    {
        transport->sendReports(reports);
    }
    else
    {
        for (std::size_t i = 0; i < reports.size(); ++i)
            poco_warning(logger(), "sendKnxToBus but transport is not open. Ignore it");
    }
    // Listeners get the telegram as it was before the conversion.
    routeTx(telegram);
}

void UsbPort::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    if (const auto telegram = KnxPacket::convert(packet))
    {
        if (const auto cemi = wrapFromInterfaceEmiFormat(telegram, true))
            routeRx(cemi);
    }
    else if (const auto feature = DeviceFeaturePacket::convert(packet))
    {
        // Responses are taken by the waiting reader from its own queue on the transport.
        const std::vector<std::uint8_t>& bytes = feature->getBuffer();
        // The first octet is passed on its own and the rest as the value, so an empty body must be
        // kept out; three octets give one and a value of two.
        if (feature->getServiceId() == DeviceFeaturePacket::Info && !bytes.empty())
            onFeatureInfo(bytes[0], std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()));
    }
    else if (const auto report = TransportPacket::convert(packet))
    {
        routeTransportPacketRx(report);
    }
}

void UsbPort::onTxPacket(std::shared_ptr<connector::Packet> packet)
{
    // Only raw reports are passed on here, because transmit routes the telegram itself.
    if (const auto report = TransportPacket::convert(packet))
        routeTransportPacketTx(report);
}

void UsbPort::onEvent(unsigned long event)
{
    routeEvent(event);
}

} // namespace tarvo::access
