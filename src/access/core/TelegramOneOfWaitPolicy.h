#pragma once

#include <cstdint>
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

/// Waits for one received telegram and accepts it when one of the expected telegrams, in
/// order of preference, reads it as valid; that formatter then holds the decoded fields.
/// Nothing is owned: connector, formatters and vector must outlive the wait.
class TelegramOneOfWaitPolicy
{
public:
    TelegramOneOfWaitPolicy(connector::Connector& connector, const std::vector<knx::AbstractFormatter*>& formatters);

    /// The next packet of the connector's receive queue when a formatter accepts it, else
    /// null (the packet is consumed either way). Poco::TimeoutException when none arrives.
    std::shared_ptr<connector::Packet> operator()(unsigned long timeout);

    /// The first formatter (in order) that reads `bytes` without failing and as valid.
    static knx::AbstractFormatter* match(const std::vector<knx::AbstractFormatter*>& formatters,
                                         const std::vector<std::uint8_t>& bytes);

private:
    connector::Connector& _connector;
    const std::vector<knx::AbstractFormatter*>& _formatters;
};

} // namespace tarvo::access
