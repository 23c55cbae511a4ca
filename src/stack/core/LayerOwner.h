#pragma once

#include <memory>

namespace tarvo::connector {
class Packet;
class QueueConnector;
} // namespace tarvo::connector

namespace tarvo::stack {

/// What a layer of a port's layer chain needs of the chain that owns it: the port under the
/// chain and the hand-over of a packet to the layer's neighbours. AbstractStack implements
/// it; AbstractLayer knows its chain by this alone.
///
/// A virtual base, so that an owner interface of a particular chain (KnxLayerOwner) can build
/// on it while the chain class still implements it once.
class LayerOwner
{
public:
    virtual connector::QueueConnector& getAccessPort() = 0;
    virtual const connector::QueueConnector& getAccessPort() const = 0;

    /// Hands the packet to the layer above the one with the id, or to the chain's own
    /// receive path at the top.
    virtual void toUpperLayer(unsigned int id, std::shared_ptr<connector::Packet> packet) = 0;
    /// Hands the packet to the layer below the one with the id, or to the port's send() at
    /// the bottom.
    virtual void toLowerLayer(unsigned int id, std::shared_ptr<connector::Packet> packet) = 0;

protected:
    LayerOwner() = default;
    ~LayerOwner() = default;
    LayerOwner(const LayerOwner&) = default;
    LayerOwner& operator=(const LayerOwner&) = default;
};

} // namespace tarvo::stack
