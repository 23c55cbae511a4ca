/*
 * Takes a datagram, picks a handler by the service type in its KNXnet/IP header and passes the
 * telegram inside to the receive route of the base port. Routing indications go through
 * shouldRoute first, which filters only in link layer mode, while system broadcasts go up
 * unfiltered. The filter settings are read from the properties for each telegram, so a change
 * applies from the next one on.
 */
#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "frame/knx/LPDU.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "knx/KnxLayer.h"
#include "knx/cemi/TelegramView.h"
#include "utility/HexDump.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

// The reception: the dispatch of received datagrams by service type and the receive filters.

namespace tarvo::access {

namespace {

/// Control field 1 of a telegram the link layer lets in: not a system broadcast (bit 4 set),
/// no acknowledge request (bit 1) nor confirm flag (bit 0), bit 6 clear; frame type, repeat
/// flag and priority free.
constexpr std::uint8_t kControlField1Mask = 0x53;
// Example: 0xBC & 0x53 = 0x10 is let in; 0xAC gives 0x00 (system broadcast) and 0xBD gives 0x11
// (confirm flag set), so both are dropped.
constexpr std::uint8_t kControlField1Accepted = 0x10;

std::string headerText(const std::vector<std::uint8_t>& datagram)
{
    // Six octets are the length of a KNXnet/IP header; a shorter datagram is printed whole.
    return utility::HexDump::datagram(datagram.data(), std::min<std::size_t>(datagram.size(), 6),
                                      utility::KnxNetIpFraming::Versions::versionOne());
}

} // namespace

void RoutingPort::onRcvdPacket(const std::shared_ptr<connector::Packet>& packet)
{
    using Handler = void (RoutingPort::*)(frame::knxnetip::KnxNetIpFrame&);
    struct Dispatch
    {
        std::uint16_t serviceType;
        Handler handler; // null: passed over without a log line
    };
    // Search requests go to the multicast group that routing uses by default, so they turn up here
    // in normal operation. Their null handlers keep them from being logged as unexpected frames.
    static constexpr Dispatch kDispatch[] = {
        {RoutingIndication, &RoutingPort::onRcvdRoutingIndication},
        {RoutingSystemBroadcast, &RoutingPort::onRcvdRoutingSystemBroadcast},
        {0x0201, nullptr}, // SEARCH_REQUEST
        {0x020B, nullptr}, // SEARCH_REQUEST_EXTENDED
        {0x0950, &RoutingPort::onRcvdSecureWrapper},
        {0x0955, &RoutingPort::onRcvdTimerNotify},
    };

    // The cast yields null for a null pointer as well as for a packet of another class; both are
    // ignored.
    const auto datagram = std::dynamic_pointer_cast<KnxNetIpPacket>(packet);
    if (!datagram)
        return;
    routeTransportPacketRx(datagram);
    std::vector<std::uint8_t>& bytes = datagram->getBuffer();
    // The frame refers to the packet's buffer, so the packet has to outlive the handler call
    // below.
    frame::knxnetip::KnxNetIpFrame frame(bytes.data(), bytes.size(), frame::Buffer::Reference);
    if (frame::knxnetip::checkDatagram(bytes.data(), bytes.size()) != frame::knxnetip::DatagramCheck::Valid)
    {
        poco_warning(logger(), fmt::format("Rcvd invalid KNXnet/IP header: {}", headerText(bytes)));
    }
    const std::uint16_t serviceType = frame.getServiceTypeId();
    const auto entry = std::find_if(std::begin(kDispatch), std::end(kDispatch),
                                    [&](const Dispatch& d) { return d.serviceType == serviceType; });
    if (entry == std::end(kDispatch))
    {
        poco_warning(logger(), fmt::format("Received unexpected frame {}", serviceType));
        return;
    }
    if (entry->handler != nullptr)
        (this->*(entry->handler))(frame);
}

void RoutingPort::onRcvdRoutingIndication(frame::knxnetip::KnxNetIpFrame& frame)
{
    auto telegram = std::make_shared<KnxPacket>(frame.getBody().getVector());
    if (shouldRoute(telegram))
        KnxPort::routeRx(telegram);
}

// Bypasses shouldRoute, whose control field test wants bit 4 set: in link layer mode it would drop
// a telegram with the system broadcast flag at 0.
void RoutingPort::onRcvdRoutingSystemBroadcast(frame::knxnetip::KnxNetIpFrame& frame)
{
    KnxPort::routeRx(std::make_shared<KnxPacket>(frame.getBody().getVector()));
}

void RoutingPort::onRcvdSecureWrapper(frame::knxnetip::KnxNetIpFrame&)
{
    throw AccessPortException("Security is not supported");
}

void RoutingPort::onRcvdTimerNotify(frame::knxnetip::KnxNetIpFrame&)
{
    throw AccessPortException("Security is not supported");
}

// Outside the link layer every telegram passes unseen. In the link layer it must be a valid
// L_Data.ind, match the control field 1 pattern and pass the destination filter. A Poco exception
// on the way is logged and counts as a refusal.
bool RoutingPort::shouldRoute(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        if (getLayer() != knx::KnxLayer::LinkLayer)
            return true;
        std::vector<std::uint8_t>& bytes = packet->getBuffer();
        const frame::knx::LPDU telegram(bytes.data(), bytes.size(), frame::Buffer::Reference);
        // The test for an empty buffer has to stand before bytes[0], which would otherwise read
        // past the end.
        if (bytes.empty() || bytes[0] != knx::cemi::LDataInd || !telegram.isValid())
            return false;
        const std::uint8_t controlField1 = telegram.getControlField1().getPointer()[0];
        return (controlField1 & kControlField1Mask) == kControlField1Accepted && shouldRouteDestinationAddress(telegram);
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
    return false;
}

// Only individually addressed telegrams can be refused here; address type 1 covers group addresses
// and broadcasts. With the own address 15.15.18 (0xFF12), a telegram to 1.1.5 (0x1105) is dropped.
bool RoutingPort::shouldRouteDestinationAddress(const frame::knx::LPDU& telegram) const
{
    // A missing property counts as true, so the filter is on unless it was switched off.
    if (!getProperty(FilterDestination, true).convert<bool>())
        return true;
    if (telegram.getControlField2().getDestinationAddressType() == 1)
        return true;
    const unsigned int own = getProperty(IndividualAddress, DefaultIndividualAddress).convert<unsigned int>();
    return telegram.getDestination() == own;
}

} // namespace tarvo::access
