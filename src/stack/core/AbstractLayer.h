#pragma once

#include <memory>

namespace tarvo::connector {
class Packet;
class QueueConnector;
} // namespace tarvo::connector

namespace tarvo::stack {

class AbstractStack;

/// One layer of a port layer chain. By default a layer passes packets on in both
/// directions; a layer that works on them overrides onDownFrame / onUpFrame.
class AbstractLayer
{
public:
    AbstractLayer(unsigned int layerId, AbstractStack& stack);
    AbstractLayer(const AbstractLayer&) = delete;
    AbstractLayer& operator=(const AbstractLayer&) = delete;
    virtual ~AbstractLayer();

    /// A packet on its way towards the port.
    virtual void onDownFrame(std::shared_ptr<connector::Packet> packet);
    /// A packet on its way from the port to the chain's users.
    virtual void onUpFrame(std::shared_ptr<connector::Packet> packet);

    unsigned int getLayerId() const;
    AbstractStack& getStack();
    const AbstractStack& getStack() const;
    connector::QueueConnector& getAccessPort();
    const connector::QueueConnector& getAccessPort() const;

    void toLowerLayer(std::shared_ptr<connector::Packet> packet);
    void toUpperLayer(std::shared_ptr<connector::Packet> packet);
    /// Puts the packet into the port's own receive queues and signals, past the port's
    /// routing, so that it does not run through the chain a second time.
    void routeAccessPortRx(std::shared_ptr<connector::Packet> packet);

private:
    const unsigned int _layerId;
    AbstractStack& _stack;
};

} // namespace tarvo::stack
