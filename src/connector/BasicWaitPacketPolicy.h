#pragma once

#include <memory>

namespace tarvo::connector {

class Connector;
class Packet;

/// The plain wait policy: the connector's waitReceive(), with every failure answered by
/// an empty pointer. The connector must outlive the policy.
class BasicWaitPacketPolicy
{
public:
    explicit BasicWaitPacketPolicy(Connector& connector);

    std::shared_ptr<Packet> operator()(unsigned long timeout);

private:
    Connector& _connector;
};

} // namespace tarvo::connector
