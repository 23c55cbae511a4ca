/*
 * Waits for a telegram that one given formatter accepts.
 */
#pragma once

#include "access/core/TelegramOneOfWaitPolicy.h"

namespace tarvo::access {

/// TelegramOneOfWaitPolicy with a single expected telegram.
class TelegramWaitPolicy
{
public:
    TelegramWaitPolicy(connector::Connector& connector, knx::AbstractFormatter& formatter);

    std::shared_ptr<connector::Packet> operator()(unsigned long timeout);

private:
    connector::Connector& _connector;
    // A member, because TelegramOneOfWaitPolicy refers to the vector without copying it. The
    // formatter must outlive this object.
    std::vector<knx::AbstractFormatter*> _formatters;
};

} // namespace tarvo::access
