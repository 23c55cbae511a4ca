#pragma once

#include "connector/QueueConnector.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::stack {

class AbstractLayer;

/// The layer chain inside an access port. Packets sent into the chain run down through the
/// layers into the port's send(); packets the port receives run up through them into the
/// chain's own receive queues and signals. Without layers the chain is a plain relay.
///
/// The first layer added is the bottom (next to the port), the last the top. Layer id 0
/// means "no layer" in the neighbour queries, so layers carry non-zero ids.
///
/// The layer set may change while packets pass on other threads: a pass holds the layer it
/// is in, so a replaced or removed layer lives until the packets inside it have left.
class AbstractStack : public connector::QueueConnector
{
public:
    explicit AbstractStack(connector::QueueConnector& accessPort);
    /// Stops the chain's workers; the layers go with the chain.
    ~AbstractStack() override;

    /// The new layer becomes the top. An id in use fails with StackException
    /// "A layer with the same id already exist" (0x102000); the offered layer is destroyed.
    void addLayer(std::unique_ptr<AbstractLayer> layer);
    /// An unknown id does nothing.
    void removeLayer(unsigned int id);
    /// Puts the layer in the old one's place (same id, same position); the offered layer's
    /// own id is not consulted. An unknown id does nothing.
    void replaceLayer(unsigned int id, std::unique_ptr<AbstractLayer> layer);
    /// StackException "No layer with the id exist" (0x102000) for an unknown id.
    AbstractLayer& getLayer(unsigned int id);
    const AbstractLayer& getLayer(unsigned int id) const;
    /// The layer ids from bottom to top.
    std::vector<unsigned int> getLayersOrder() const;

    connector::QueueConnector& getAccessPort();
    const connector::QueueConnector& getAccessPort() const;

    /// The neighbour above / below the layer, 0 at the top / bottom; an unknown id fails as
    /// getLayer does.
    unsigned int getUpperLayerId(unsigned int id) const;
    unsigned int getLowerLayerId(unsigned int id) const;

    /// Hands the packet to the layer above, or to the chain's own receive path at the top.
    void toUpperLayer(unsigned int id, std::shared_ptr<connector::Packet> packet);
    /// Hands the packet to the layer below, or to the port's send() at the bottom.
    void toLowerLayer(unsigned int id, std::shared_ptr<connector::Packet> packet);

    /// Runs a packet the port received up through the chain. A Poco::Exception on the way
    /// is logged ("Error on receive: {}") and the packet dropped.
    void onReceived(std::shared_ptr<connector::Packet> packet);

protected:
    /// Runs the packet down from the top layer. A Poco::Exception on the way is logged
    /// ("Error on send: {}") and passed on to the sender.
    void txImpl(std::shared_ptr<connector::Packet> packet) override;

private:
    using LayerPtr = std::shared_ptr<AbstractLayer>;

    /// Under the lock: the layer's index in the order, or a StackException.
    std::size_t indexOfUnsafe(unsigned int id) const;
    /// The layer at the top (bottom == false) or the bottom; null when there is none.
    LayerPtr endLayer(bool bottom) const;
    /// The neighbour of the layer above (offset +1) or below (-1); null at the end.
    LayerPtr neighbour(unsigned int id, int offset) const;
    unsigned int neighbourIdUnsafe(unsigned int id, int offset) const;
    unsigned int neighbourId(unsigned int id, int offset) const;

    connector::QueueConnector& _accessPort;
    mutable std::mutex _layersMutex;
    std::map<unsigned int, LayerPtr> _layers;
    std::vector<unsigned int> _order;
};

} // namespace tarvo::stack
