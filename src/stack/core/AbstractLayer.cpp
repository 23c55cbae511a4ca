/*
 * Ties a layer to its chain. The default handlers hand each packet to the stack together with the
 * layer's own id, and the stack looks up the neighbour from that id. A layer thus keeps no pointer
 * to its neighbours, and a changed chain takes effect at the next hand-over.
 */
#include "stack/core/AbstractLayer.h"

#include "connector/QueueConnector.h"
#include "stack/core/AbstractStack.h"

namespace tarvo::stack {

// The stack is held by reference and not owned, so it must outlive the layer.
AbstractLayer::AbstractLayer(unsigned int layerId, AbstractStack& stack) : _layerId(layerId), _stack(stack) {}

AbstractLayer::~AbstractLayer() = default;

void AbstractLayer::onDownFrame(std::shared_ptr<connector::Packet> packet)
{
    toLowerLayer(std::move(packet));
}

void AbstractLayer::onUpFrame(std::shared_ptr<connector::Packet> packet)
{
    toUpperLayer(std::move(packet));
}

unsigned int AbstractLayer::getLayerId() const
{
    return _layerId;
}

AbstractStack& AbstractLayer::getStack()
{
    return _stack;
}

const AbstractStack& AbstractLayer::getStack() const
{
    return _stack;
}

connector::QueueConnector& AbstractLayer::getAccessPort()
{
    return _stack.getAccessPort();
}

const connector::QueueConnector& AbstractLayer::getAccessPort() const
{
    return _stack.getAccessPort();
}

void AbstractLayer::toLowerLayer(std::shared_ptr<connector::Packet> packet)
{
    _stack.toLowerLayer(_layerId, std::move(packet));
}

void AbstractLayer::toUpperLayer(std::shared_ptr<connector::Packet> packet)
{
    _stack.toUpperLayer(_layerId, std::move(packet));
}

void AbstractLayer::routeAccessPortRx(std::shared_ptr<connector::Packet> packet)
{
    // The qualified name switches off virtual dispatch, so an override of routeRx in the port is
    // not entered.
    getAccessPort().connector::QueueConnector::routeRx(std::move(packet));
}

} // namespace tarvo::stack
