#pragma once

#include <memory>

namespace tarvo::connector {
class QueueConnector;
}

namespace tarvo::access {

class KnxNetIpPacket;

/// What the layers of a KNXnet/IP chain need of the connection that owns them: its packet
/// routes and receive queues, the dispatch of received frames, the news that the chain ended,
/// and the two facts of the running exchange the layers act on. The connector implements it;
/// the layers know their owner by this alone.
class KnxNetIpLayerOwner
{
public:
    /// The owner's packet routes and the receive queues its waiting exchanges open.
    virtual connector::QueueConnector& getQueueConnector() = 0;
    /// One frame received on the chain, for the owner's dispatch (receive worker).
    virtual void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) = 0;
    /// The socket layer ended under the transport layer: the channel is lost.
    virtual void onChannelTerminated() = 0;
    /// Whether a connect waits for its CONNECT_RESPONSE.
    virtual bool isConnectPending() const = 0;
    /// How long one data frame waits for its acknowledgement, in milliseconds.
    virtual long getDataAckTimeout() const = 0;

protected:
    KnxNetIpLayerOwner() = default;
    ~KnxNetIpLayerOwner() = default;
    KnxNetIpLayerOwner(const KnxNetIpLayerOwner&) = default;
    KnxNetIpLayerOwner& operator=(const KnxNetIpLayerOwner&) = default;
};

} // namespace tarvo::access
