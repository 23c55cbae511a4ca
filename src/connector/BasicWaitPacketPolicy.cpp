/*
 * Turns a timed receive on a connector into a callable that lets no exception out, so its caller
 * sees failure only as an empty result.
 */
#include "connector/BasicWaitPacketPolicy.h"

#include "connector/Connector.h"
#include "connector/Packet.h"

namespace tarvo::connector {

BasicWaitPacketPolicy::BasicWaitPacketPolicy(Connector& connector)
    : _connector(connector)
{
}

std::shared_ptr<Packet> BasicWaitPacketPolicy::operator()(unsigned long timeout)
{
    try
    {
        return _connector.waitReceive(static_cast<long>(timeout));
    }
    catch (...)
    {
        return {};
    }
}

} // namespace tarvo::connector
