#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo::connector {
class Connector;
class Packet;
} // namespace tarvo::connector

namespace tarvo::knx {
class AbstractFormatter;
}

namespace tarvo::access {

/// The wait policy of the KNXnet/IP exchanges: takes the next packet from the connector (a
/// private receive queue) and accepts it when it is one well-formed KNXnet/IP frame, of the
/// expected service type when one is given, that the caller's frame reads without failure
/// and then reports valid. Anything else yields nothing. The time-out of the take
/// propagates.
class KnxNetIpTelegramWaitPolicy
{
public:
    /// Any service type; the frame's own validity decides.
    KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame,
                               const std::vector<std::uint8_t>& versions);
    KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame,
                               const std::vector<std::uint8_t>& versions, std::uint16_t serviceType);

    std::shared_ptr<connector::Packet> operator()(unsigned long timeout);

private:
    connector::Connector& _source;
    knx::AbstractFormatter& _frame;
    const std::vector<std::uint8_t>& _versions;
    std::optional<std::uint16_t> _serviceType;
};

} // namespace tarvo::access
