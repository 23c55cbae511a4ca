/*
 * Takes one packet from the connector and offers its octets to the formatters in turn until one
 * accepts them. The call operator does the waiting, and the static match can also judge octets
 * that are already at hand.
 */
#include "access/core/TelegramOneOfWaitPolicy.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "knx/AbstractFormatter.h"

namespace tarvo::access {

TelegramOneOfWaitPolicy::TelegramOneOfWaitPolicy(connector::Connector& connector,
                                                 const std::vector<knx::AbstractFormatter*>& formatters)
    : _connector(connector), _formatters(formatters)
{
}

std::shared_ptr<connector::Packet> TelegramOneOfWaitPolicy::operator()(unsigned long timeout)
{
    std::shared_ptr<connector::Packet> packet = _connector.waitReceive(static_cast<long>(timeout));
    // A packet that does not match ends the call instead of restarting the wait, so a caller that
    // wants to go on must call again.
    if (!packet || match(_formatters, packet->getBuffer()) == nullptr)
        return nullptr;
    return packet;
}

knx::AbstractFormatter* TelegramOneOfWaitPolicy::match(const std::vector<knx::AbstractFormatter*>& formatters,
                                                      const std::vector<std::uint8_t>& bytes)
{
    for (knx::AbstractFormatter* formatter : formatters)
    {
        // Inside the loop, so that one failing formatter does not keep the later ones from being
        // tried.
        try
        {
            formatter->read(bytes);
            if (formatter->isValid())
                return formatter;
        }
        catch (const std::exception&)
        {
            // A telegram this formatter cannot read is simply not the one it expects.
        }
    }
    return nullptr;
}

} // namespace tarvo::access
