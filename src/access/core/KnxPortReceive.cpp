/*
 * Hands received packets to the base port and raises events for telegrams. For a KnxPacket the RF
 * domain filter can stop the onward route, yet the first byte is still checked for the reset,
 * connect and disconnect indications. Other packets go to the base route unfiltered and raise no
 * events here.
 */
#include "access/core/KnxPort.h"

#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "access/core/details/RfDomainAddressFilter.h"
#include "knx/DPT_Media.h"
#include "utility/Lasting.h"

#include <Poco/Logger.h>

#include <typeinfo>
#include <vector>

// The receive route: the RF domain filter, the port's queues, signals and chain, and the
// interface's reset, connect and disconnect indications.

namespace tarvo::access {

namespace {

constexpr std::uint8_t kResetInd = 0xF0;
constexpr std::uint8_t kConnectInd = 0xD5;
constexpr std::uint8_t kDisconnectInd = 0xD7;

} // namespace

void KnxPort::routeRx(std::shared_ptr<connector::Packet> packet)
{
    if (!packet)
        return;
    const std::shared_ptr<KnxPacket> telegram = std::dynamic_pointer_cast<KnxPacket>(packet);
    bool route = true;
    if (telegram && isFilterRfDomainAddressEnabled())
    {
        // Takes the media types already stored, or 0; getMediaTypes could start a device read in
        // the middle of receiving.
        const auto media = static_cast<unsigned short>(valueOr(MediaTypes, 0u));
        if (knx::DPT_Media::isRfSupported(media))
        {
            // Read once: an open may remove the address while this thread receives. An
            // address that cannot be read is an empty one.
            const Poco::Dynamic::Var address = getProperty(RfDomainAddress, Poco::Dynamic::Var());
            static const auto& unknown = utility::lastingValue(std::vector<std::uint8_t>());
            // The type is checked because extract throws on any other, and an empty Var reports
            // void. The pointer may lead into `address`, so it must not be used beyond this block.
            const auto* domain = address.type() == typeid(std::vector<std::uint8_t>)
                                     ? &address.extract<std::vector<std::uint8_t>>()
                                     : &unknown;
            route = RfDomainAddressFilter::shouldRoute(telegram, *domain);
        }
    }
    if (route)
    {
        AccessPort::routeRx(packet);
        if (telegram)
            routeEvent(EventTelegramReceived);
    }
    if (!telegram)
        return;
    const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
    if (bytes.empty())
        return;
    // A reset counts only as a telegram of exactly one byte, while connect and disconnect are
    // recognised by the first byte at any length.
    if (bytes.size() == 1 && bytes[0] == kResetInd)
    {
        poco_warning(knxPortLogger(), "Received a Reset.ind");
        routeEvent(EventLocalReset);
    }
    else if (bytes[0] == kConnectInd)
    {
        poco_warning(knxPortLogger(), "Received a Connect.ind");
        routeEvent(EventConnectIndication);
    }
    else if (bytes[0] == kDisconnectInd)
    {
        poco_warning(knxPortLogger(), "Received a Disconnect.ind");
        routeEvent(EventDisconnectIndication);
    }
}

void KnxPort::routeTransportPacketRx(std::shared_ptr<TransportPacket> packet)
{
    // With this routing switched off the packet is dropped without a log entry or an event.
    if (isRouteTransportPacketEnabled())
        routeRx(std::move(packet));
}

} // namespace tarvo::access
