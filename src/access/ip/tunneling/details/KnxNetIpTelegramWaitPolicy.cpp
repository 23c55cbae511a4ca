#include "access/ip/tunneling/details/KnxNetIpTelegramWaitPolicy.h"

#include "access/ip/details/KnxNetIpDatagram.h"
#include "connector/Connector.h"
#include "connector/Packet.h"
#include "knx/AbstractFormatter.h"

#include <exception>

namespace tarvo::access {

KnxNetIpTelegramWaitPolicy::KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame,
                                                       const std::vector<std::uint8_t>& versions)
    : _source(source), _frame(frame), _versions(versions)
{
}

KnxNetIpTelegramWaitPolicy::KnxNetIpTelegramWaitPolicy(connector::Connector& source, knx::AbstractFormatter& frame,
                                                       const std::vector<std::uint8_t>& versions,
                                                       std::uint16_t serviceType)
    : _source(source), _frame(frame), _versions(versions), _serviceType(serviceType)
{
}

std::shared_ptr<connector::Packet> KnxNetIpTelegramWaitPolicy::operator()(unsigned long timeout)
{
    std::shared_ptr<connector::Packet> packet = _source.waitReceive(static_cast<long>(timeout));
    if (!packet)
        return nullptr;
    const std::vector<std::uint8_t>& bytes = packet->getBuffer();
    if (!KnxNetIpDatagram::check(bytes, _versions))
        return nullptr;
    if (_serviceType && static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]) != *_serviceType)
        return nullptr;
    try
    {
        _frame.read(bytes);
        return _frame.isValid() ? packet : nullptr;
    }
    catch (const std::exception&)
    {
        // A frame the caller's view cannot read is not the answer it waits for.
        return nullptr;
    }
}

} // namespace tarvo::access
