#pragma once

#include <memory>

namespace tarvo::connector {
class Packet;
}

namespace tarvo::kernel {

class ProtocolPacket;

/// What the layers of a protocol stack (and the transport layer's connection records) need
/// of the stack that owns them: its event queue, its user side, and its set of individual
/// addresses with an open transport connection. ProtocolStack implements it; a layer knows
/// its stack by this alone (ProtocolLayer::getProtocolStack).
class ProtocolLayerOwner
{
public:
    /// Queues the packet for the stack's event worker; from any thread, never waits.
    virtual void addToQueue(std::shared_ptr<ProtocolPacket> packet) = 0;
    /// Hands a packet to the user side as if it was received.
    virtual void routeToUser(std::shared_ptr<connector::Packet> packet) = 0;
    virtual void addConnection(unsigned int address) = 0;
    virtual void removeConnection(unsigned int address) = 0;

protected:
    ProtocolLayerOwner() = default;
    ~ProtocolLayerOwner() = default;
    ProtocolLayerOwner(const ProtocolLayerOwner&) = default;
    ProtocolLayerOwner& operator=(const ProtocolLayerOwner&) = default;
};

} // namespace tarvo::kernel
