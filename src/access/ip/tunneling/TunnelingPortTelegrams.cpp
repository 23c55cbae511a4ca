/*
 * Moves telegrams between the port and its two connections, _tunnel and _management. On the way
 * out, the first byte of a telegram decides the connection, and the management one is opened when
 * first needed. On the way in, onPacket() tests a packet for each kind it may be and routes it
 * accordingly; tunnelling feature information updates the bus state or the tunnel's address.
 * Events of the tunnel are mostly passed on, while the management connection contributes bus
 * states only.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "connector/TagPacket.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "knx/cemi/EmiCodes.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <optional>
#include <utility>

// The telegram path: the transmission with the choice of connection, the reception from both
// connections, the tunnelling feature information and the events of both connections.

namespace tarvo::access {

namespace {

constexpr std::uint16_t kFeatureInfoService = 0x0425;

/// The bus state that a connection's event reports; none for any other event.
std::optional<KnxPort::KnxBusStates::State> reportedBusState(unsigned long event)
{
    // Maps just these two events, so callers can tell a bus report from an event of the connection
    // itself by testing the optional.
    if (event == KnxNetIpConnector::EventBusConnected)
        return KnxPort::KnxBusStates::Connected;
    if (event == KnxNetIpConnector::EventBusDisconnected)
        return KnxPort::KnxBusStates::Disconnected;
    return std::nullopt;
}

} // namespace

void TunnelingPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        // Checked before a connection is chosen, so a management telegram is also refused while
        // the tunnel is closed.
        if (!_tunnel.isOpen())
            throw PortOpenException(std::string());
        sendWithConfirm(packet, [this](const std::shared_ptr<KnxPacket>& telegram) { sendPacketToBus(telegram); });
    }
    catch (const Poco::Exception& e)
    {
        poco_information(logger(), fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void TunnelingPort::sendPacketToBus(std::shared_ptr<KnxPacket> packet)
{
    // The first byte is the message code. Local management and local transport layer codes go to
    // the management connection, the others through the tunnel.
    const unsigned int code = packet->getBuffer().at(0);
    if (knx::cemi::EmiCodes::isLocalManagement(code) || knx::cemi::EmiCodes::isLocalTransportLayer(code))
    {
        if (!_management.isOpen())
        {
            try
            {
                _management.open();
            }
            catch (const Poco::Exception& e)
            {
                poco_warning(logger(), "Failed open management connection: " + e.displayText());
                // Rethrown so that the telegram is neither sent nor reported; txImpl() turns the
                // error into raiseError().
                throw;
            }
        }
        _management.send(packet);
    }
    else
    {
        _tunnel.send(packet);
    }
    // Reached only when send() did not throw, so a failed telegram is not reported as transmitted.
    routeTx(packet);
}

// The tests are not exclusive: one packet can be routed as a telegram and as a transport packet
// too. Direction 0 is the receiving one.
void TunnelingPort::onPacket(std::shared_ptr<connector::Packet> packet, int direction, const KnxNetIpConnector& from)
{
    if (direction == 0)
    {
        if (const auto telegram = KnxPacket::convert(packet))
            routeRx(telegram);
    }
    if (const auto transport = TransportPacket::convert(packet))
    {
        if (direction == 0)
            routeTransportPacketRx(transport);
        else
            routeTransportPacketTx(transport);
    }
    if (std::dynamic_pointer_cast<connector::TagPacket>(packet))
        routeRx(packet);
    // The raw datagram reaches the port beside the connection's own dispatch: a feature info
    // that the connection rejects (and logs) changes nothing here either.
    if (direction == 0 && std::dynamic_pointer_cast<KnxNetIpPacket>(packet) &&
        from.isAcceptedDatagram(packet->getBuffer()))
    {
        try
        {
            const frame::knxnetip::KnxNetIpFrame frame(packet->getBuffer());
            if (frame.getServiceTypeId() == kFeatureInfoService)
            {
                const frame::knxnetip::TunnelingFeatureBody body(frame.getBody());
                // The port has two connections, so information for a channel that is not the
                // sender's own is passed over.
                if (from.isOwnChannel(body.getConnectionHeader().getCommunicationChannelId()))
                    onTunnelingFeatureInfo(body);
            }
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Ignore invalid tunneling feature info: " + e.displayText());
        }
    }
}

void TunnelingPort::onTunnelingFeatureInfo(const frame::knxnetip::TunnelingFeatureBody& body)
{
    const std::uint8_t feature = body.getFeatureIdentifier();
    if (feature == static_cast<std::uint8_t>(FeatureBusState))
    {
        // The value starts two bytes past the service index. Here 1 is connected, 0 disconnected,
        // and anything else becomes Unknown.
        const std::uint8_t value = body.get(body.featureServiceIndex() + 2);
        notifyBusState(value == 1   ? KnxBusStates::Connected
                       : value == 0 ? KnxBusStates::Disconnected
                                    : KnxBusStates::Unknown);
    }
    else if (feature == static_cast<std::uint8_t>(FeatureIndividualAddress))
    {
        const std::size_t at = body.featureServiceIndex() + 2;
        // The high byte comes first: 0x11 and 0x05 give 0x1105, the individual address 1.1.5.
        setProperty(TunnelIndividualAddress, Poco::UInt16((body.get(at) << 8) | body.get(at + 1)));
    }
}

void TunnelingPort::onTunnEvent(unsigned long event)
{
    if (const auto state = reportedBusState(event))
    {
        notifyBusState(*state);
        // A bus state ends here and is not routed as a port event as well.
        return;
    }
    if (event == EventOpened)
    {
        // An automatic reconnect may have been given another address by the server.
        try
        {
            // Stored before the event is routed, so a listener that reads the address on
            // EventOpened finds the new one. A failure is only logged, and the event still goes
            // out.
            setProperty(TunnelIndividualAddress, Poco::UInt16(_tunnel.getTunnelIndividualAddress()));
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Warning! No tunnel individual address after connect: " + e.displayText());
        }
    }
    routeEvent(event);
}

void TunnelingPort::onMgmtEvent(unsigned long event)
{
    // Other events are dropped, so the management connection's own opening and closing do not look
    // like the port's.
    if (const auto state = reportedBusState(event))
        notifyBusState(*state);
}

bool TunnelingPort::isFeatureServiceSupported() const
{
    // Version 1 gives false, version 2 and later give true.
    return getProperty(TunnelingVersion).convert<unsigned int>() > 1;
}

} // namespace tarvo::access
