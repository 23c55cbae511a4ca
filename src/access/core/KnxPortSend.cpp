/*
 * Sends a telegram and then blocks until the interface confirms it or the configured time runs
 * out. sendWithConfirm converts the packet, opens a receive queue, lets the caller's function
 * transmit the wrapped form and hands queue and telegram to waitConfirm. That method picks the
 * confirmation to wait for by the message code and reports the outcome as a port event. A timeout
 * also raises an error unless lazy confirmation is on.
 */
#include "access/core/KnxPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "access/ldm/LinkLayerManagement.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/cemi/TelegramView.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

// Sending: a telegram in the interface's form, then the wait for the interface's local
// confirmation.

namespace tarvo::access {

namespace {

constexpr std::uint8_t kLRawReq = 0x10;

} // namespace

void KnxPort::sendWithConfirm(const std::shared_ptr<connector::Packet>& packet,
                              const std::function<void(const std::shared_ptr<KnxPacket>&)>& transmit)
{
    const std::shared_ptr<KnxPacket> telegram = KnxPacket::convert(packet);
    if (!telegram)
        return;
    // Opened before transmitting, so that a confirmation arriving before waitConfirm starts
    // waiting is not missed.
    connector::ScopedQueueConnectorRxQueue queue(*this);
    transmit(wrapToInterfaceEmiFormat(telegram));
    // Takes the unwrapped telegram, because the message code is read from its first octet.
    waitConfirm(queue, telegram);
}

void KnxPort::waitConfirm(connector::ScopedQueueConnectorRxQueue& queue, const std::shared_ptr<KnxPacket>& packet)
{
    const unsigned int timeout = getLDataConfirmTimeout();
    // With 0, also the default of an unset property, the send ends here without a confirm event.
    if (timeout == 0)
        return;
    // The message code is the first octet of every cEMI telegram.
    const auto messageCode = [&packet](const char* what, bool& ok) -> std::uint8_t {
        try
        {
            knx::BaseTelegramFormatter code;
            code.read(packet->getBuffer());
            ok = true;
            return code.getMessageCode();
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(knxPortLogger(), fmt::format("Error in {} {}", what, e.displayText()));
            ok = false;
            return 0;
        }
    };
    bool isData = false;
    try
    {
        bool ok = false;
        const std::uint8_t code = messageCode("isLDataReq", ok);
        if (ok && code == knx::cemi::LDataReq)
        {
            // Set before the wait, because the timeout handler chooses the exception by it.
            isData = true;
            LinkLayerManagement::wait_L_Data_Con(queue, timeout);
            routeEvent(EventConfirmReceived);
            return;
        }
        const std::uint8_t raw = messageCode("isLRawReq", ok);
        if (!ok || raw != kLRawReq)
            return;
        LinkLayerManagement::wait_L_Raw_Con(queue, timeout);
        routeEvent(EventConfirmReceived);
    }
    catch (const Poco::TimeoutException& e)
    {
        // Routed ahead of the lazy check, so listeners learn of the timeout even when the sender
        // gets no error.
        routeEvent(EventConfirmTimeout);
        poco_warning(knxPortLogger(), fmt::format("waitConfirm: {}", e.displayText()));
        if (isLazyConfirm())
            return;
        if (isData)
            raiseError(LDataConfirmTimeoutException(std::string()));
        raiseError(LRawConfirmTimeoutException(std::string()));
    }
}

void KnxPort::routeTransportPacketTx(std::shared_ptr<TransportPacket> packet)
{
    if (isRouteTransportPacketEnabled())
        routeTx(std::move(packet));
}

} // namespace tarvo::access
