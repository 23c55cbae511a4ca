/*
 * Delegates the wait to a temporary TelegramOneOfWaitPolicy over a stored list of one formatter.
 */
#include "access/core/TelegramWaitPolicy.h"

#include "access/core/TelegramOneOfWaitPolicy.h"

namespace tarvo::access {

TelegramWaitPolicy::TelegramWaitPolicy(connector::Connector& connector, knx::AbstractFormatter& formatter)
    : _connector(connector), _formatters{&formatter}
{
}

std::shared_ptr<connector::Packet> TelegramWaitPolicy::operator()(unsigned long timeout)
{
    // The temporary keeps references to both members, which outlive it.
    return TelegramOneOfWaitPolicy(_connector, _formatters)(timeout);
}

} // namespace tarvo::access
