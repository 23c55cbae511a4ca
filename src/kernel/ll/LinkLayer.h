#pragma once

#include "kernel/core/ProtocolLayer.h"

#include <Poco/ExpireLRUCache.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace tarvo::access {
class KnxPacket;
class KnxPort;
}

namespace tarvo::connector {
class Packet;
class PacketNotificationQueue;
class QueueConnector;
} // namespace tarvo::connector

namespace tarvo::kernel {

/// The bottom layer of a protocol stack and its only link to the bus. Telegrams from above
/// go to the port's layer chain. While the layer runs, the stack's event queue is a receive
/// queue of the chain: the chain pushes every packet it receives into it on the receiving
/// thread, before any signal handler sees it, and the stack's worker has the layer filter it
/// (admit: repeated RF telegrams, RF telegrams not meant for this interface). So the stack
/// never waits for the chain's notification worker, on which the host's telegram callbacks
/// run: a service called from such a callback gets its answers. The layer does not wait for the
/// interface's L_Data.con: that arrives later like any received telegram.
class LinkLayer : public ProtocolLayer
{
public:
    static constexpr std::size_t RepetitionCacheSize = 7;
    static constexpr long RepetitionExpiryMilliseconds = 500;

    /// Poco::NullPointerException "knxPort" for a null port.
    explicit LinkLayer(std::shared_ptr<access::KnxPort> port);
    ~LinkLayer() override;

    /// Queues a packet received from the chain on the stack's event queue as admit() decides;
    /// does nothing once the layer is stopped.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);
    /// The protocol packet that carries a received KNX packet up through the stack, or null when
    /// the packet is not a KNX packet or acceptFrame refuses it; never fails.
    std::shared_ptr<ProtocolPacket> admit(const std::shared_ptr<connector::Packet>& packet);
    /// True when the received telegram is to be passed up; never fails.
    bool acceptFrame(const std::shared_ptr<access::KnxPacket>& packet);

protected:
    /// Registers the stack's event queue on the chain.
    void startImpl() override;
    /// Removes the stack's event queue from the chain; returns only after a running onRxPacket
    /// has finished; nothing is queued afterwards.
    void stopImpl() override;
    void transmitImpl(std::shared_ptr<ProtocolPacket> packet) override;
    void receiveImpl(std::shared_ptr<ProtocolPacket> packet) override;

private:
    /// A handler runs under the lock and only while the layer is not stopped.
    struct RxGuard
    {
        std::mutex mutex;
        bool stopped = false;
    };

    /// Runs the layer's handler on the packet under the guard's lock, unless the layer is
    /// stopped; the layer is not touched then, so it may be gone.
    static void deliver(RxGuard& guard, LinkLayer* layer, std::shared_ptr<connector::Packet> packet);
    void handleRxPacket(std::shared_ptr<connector::Packet> packet);
    /// Removes the event queue from the chain it is registered on, if any.
    void unregister() noexcept;

    /// RF serial number or domain address, source address, LFN.
    using RepetitionKey = std::tuple<std::vector<std::uint8_t>, std::uint16_t, std::uint8_t>;

    /// False when the telegram repeats one seen within the expiry time.
    bool isFirstCopy(const std::shared_ptr<access::KnxPacket>& packet, RepetitionKey key);

    std::shared_ptr<access::KnxPort> _port;
    Poco::ExpireLRUCache<RepetitionKey, std::shared_ptr<connector::Packet>> _repetitions;
    const std::shared_ptr<RxGuard> _rxGuard = std::make_shared<RxGuard>();
    /// The chain the event queue is registered on, while it is.
    std::shared_ptr<connector::QueueConnector> _chain;
    connector::PacketNotificationQueue* _registered = nullptr;
};

} // namespace tarvo::kernel
