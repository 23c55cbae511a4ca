#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::connector {
class Packet;
}

namespace tarvo::access {

class KnxNetIpConnector;
class KnxNetIpPacket;

/// One layer of a KNXnet/IP connector's chain (socket layer at the bottom, transport layer
/// above it). The connector owns every layer; the links between neighbours are weak, so a
/// layer the connector has dropped is skipped. Links are set before the connector's
/// receive worker starts and stay while it runs.
class KnxNetIpLayer
{
public:
    explicit KnxNetIpLayer(KnxNetIpConnector& connector);
    virtual ~KnxNetIpLayer();

    KnxNetIpLayer(const KnxNetIpLayer&) = delete;
    KnxNetIpLayer& operator=(const KnxNetIpLayer&) = delete;

    /// Base: nothing.
    virtual void close();
    /// Takes one complete KNXnet/IP frame downwards.
    virtual void sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame) = 0;
    /// Takes one received frame upwards.
    virtual void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) = 0;
    /// Called when a layer below ended the chain. Base: nothing.
    virtual void onTerminate();

    /// upper becomes the layer above layer (and layer the one below upper).
    static void setUpperLayer(const std::shared_ptr<KnxNetIpLayer>& layer, const std::shared_ptr<KnxNetIpLayer>& upper);

    KnxNetIpConnector& getConnector() const { return _connector; }

    /// The connector's receive route (queues, then received-packet signals).
    void routeRx(std::shared_ptr<connector::Packet> packet);
    /// The connector's transmit route (sent-packet signals).
    void routeTx(std::shared_ptr<connector::Packet> packet);
    /// To the layer below, when there is one; its failures pass to the caller.
    void sendLowerLayer(const std::vector<std::uint8_t>& frame);
    /// To the layer above, when there is one; otherwise the packet is dropped.
    void routeUpperLayer(std::shared_ptr<KnxNetIpPacket> packet);
    /// Ends the chain around this layer: onTerminate() on every layer above, topmost first,
    /// then close() on every layer below, nearest first. This layer gets neither.
    void terminate();

private:
    KnxNetIpConnector& _connector;
    std::weak_ptr<KnxNetIpLayer> _upper;
    std::weak_ptr<KnxNetIpLayer> _lower;
};

} // namespace tarvo::access
