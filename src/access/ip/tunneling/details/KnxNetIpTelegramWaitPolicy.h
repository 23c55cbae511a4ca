#pragma once

#include <cstdint>
#include <memory>

namespace tarvo::connector {
class Connector;
class Packet;
} // namespace tarvo::connector

namespace tarvo::knx {
class AbstractFormatter;
}

namespace tarvo::frame::knxnetip {
class KnxNetIpFrame;
}

namespace tarvo::access {

/// The wait policy of the KNXnet/IP exchanges. It takes the next packet from the connector
/// (a private receive queue) and accepts it only when it is one well-formed KNXnet/IP frame
/// (the datagram check) and then
/// - with a frame of the telegram model: when that frame reads it without failure and then
///   reports it valid;
/// - with a frame view and a service type: when the frame names that service type; the
///   caller's view then holds a copy of the octets.
/// Anything else yields nothing. The time-out of the take propagates.
class KnxNetIpTelegramWaitPolicy
{
public:
    KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame);
    KnxNetIpTelegramWaitPolicy(connector::Connector& source, frame::knxnetip::KnxNetIpFrame& frame,
                               std::uint16_t serviceType);

    std::shared_ptr<connector::Packet> operator()(unsigned long timeout);

private:
    bool accepts(const std::shared_ptr<connector::Packet>& packet) const;

    connector::Connector& _source;
    knx::AbstractFormatter* _formatter = nullptr;
    frame::knxnetip::KnxNetIpFrame* _view = nullptr;
    std::uint16_t _serviceType = 0;
};

} // namespace tarvo::access
