#pragma once

#include <memory>
#include <vector>

namespace tarvo::connector {
class Connector;
class Packet;
} // namespace tarvo::connector

namespace tarvo::knx {
class AbstractFormatter;
}

namespace tarvo::access {

/// TelegramOneOfWaitPolicy with a single expected telegram.
class TelegramWaitPolicy
{
public:
    TelegramWaitPolicy(connector::Connector& connector, knx::AbstractFormatter& formatter);

    std::shared_ptr<connector::Packet> operator()(unsigned long timeout);

private:
    connector::Connector& _connector;
    std::vector<knx::AbstractFormatter*> _formatters;
};

} // namespace tarvo::access
