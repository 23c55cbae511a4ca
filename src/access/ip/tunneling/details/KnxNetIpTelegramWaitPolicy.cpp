/*
 * Decides whether one received packet is the answer an exchange is waiting for. A call takes a
 * packet from the connector and returns it, or null when the packet fails a check. The constructor
 * used fixes the mode: exactly one of the two target pointers is set, and the accepted frame ends
 * up in that caller-owned object, which must outlive the policy.
 */
#include "access/ip/tunneling/details/KnxNetIpTelegramWaitPolicy.h"

#include "connector/Connector.h"
#include "connector/Packet.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "knx/AbstractFormatter.h"

#include <exception>

namespace tarvo::access {

KnxNetIpTelegramWaitPolicy::KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame)
    : _source(source), _formatter(&frame)
{
}

KnxNetIpTelegramWaitPolicy::KnxNetIpTelegramWaitPolicy(connector::Connector& source,
                                                       frame::knxnetip::KnxNetIpFrame& frame,
                                                       std::uint16_t serviceType)
    : _source(source), _view(&frame), _serviceType(serviceType)
{
}

std::shared_ptr<connector::Packet> KnxNetIpTelegramWaitPolicy::operator()(unsigned long timeout)
{
    std::shared_ptr<connector::Packet> packet = _source.waitReceive(static_cast<long>(timeout));
    return packet && accepts(packet) ? packet : nullptr;
}

bool KnxNetIpTelegramWaitPolicy::accepts(const std::shared_ptr<connector::Packet>& packet) const
{
    const std::vector<std::uint8_t>& bytes = packet->getBuffer();
    if (frame::knxnetip::checkDatagram(bytes.data(), bytes.size()) != frame::knxnetip::DatagramCheck::Valid)
        return false;
    try
    {
        if (_formatter != nullptr)
        {
            // The read overwrites the caller's frame even when the packet is then refused, so its
            // contents count only after acceptance.
            _formatter->read(bytes);
            return _formatter->isValid();
        }
        // The service type is big-endian: octets 0x04, 0x23 give 0x0423. The datagram check comes
        // first because these octets are indexed without a bounds test.
        if (static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]) != _serviceType)
            return false;
        _view->assign(bytes);
        return true;
    }
    catch (const std::exception&)
    {
        // A frame the caller's view cannot read is not the answer it waits for.
        return false;
    }
}

} // namespace tarvo::access
