#pragma once

#include "kernel/core/ProtocolLayer.h"

#include <Poco/ExpireLRUCache.h>
#include <boost/signals2/connection.hpp>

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
}

namespace tarvo::kernel {

/// The bottom layer of a protocol stack and its only link to the bus. Telegrams from above
/// go to the port's layer chain; every packet the chain signals as received is filtered
/// (repeated RF telegrams, RF telegrams not meant for this interface) and queued on the
/// stack's event queue. It does not wait for the interface's L_Data.con: that arrives later
/// like any received telegram.
///
/// The receive slot shares only a small guard with the layer, never the layer itself: the
/// layer (and the port, when the layer holds its last share) always goes where its owner lets
/// it go, not on the chain's notification worker at the end of a delivery.
class LinkLayer : public ProtocolLayer
{
public:
    static constexpr std::size_t RepetitionCacheSize = 7;
    static constexpr long RepetitionExpiryMilliseconds = 500;

    /// Poco::NullPointerException "knxPort" for a null port.
    explicit LinkLayer(std::shared_ptr<access::KnxPort> port);
    ~LinkLayer() override;

    /// The signal handler on the chain's received packets (on the chain's notification worker);
    /// does nothing once the layer is stopped.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);
    /// True when the received telegram is to be passed up; never fails.
    bool acceptFrame(const std::shared_ptr<access::KnxPacket>& packet);

protected:
    void startImpl() override;
    /// Returns only after a running onRxPacket has finished; nothing is queued afterwards.
    void stopImpl() override;
    void transmitImpl(std::shared_ptr<ProtocolPacket> packet) override;
    void receiveImpl(std::shared_ptr<ProtocolPacket> packet) override;

private:
    /// What the receive slot shares with the layer: a handler runs under the lock and only while
    /// the layer is not stopped.
    struct RxGuard
    {
        std::mutex mutex;
        bool stopped = false;
    };

    /// Runs the layer's handler on the packet under the guard's lock, unless the layer is
    /// stopped; the layer is not touched then, so it may be gone.
    static void deliver(RxGuard& guard, LinkLayer* layer, std::shared_ptr<connector::Packet> packet);
    void handleRxPacket(std::shared_ptr<connector::Packet> packet);

    /// RF serial number or domain address, source address, LFN.
    using RepetitionKey = std::tuple<std::vector<std::uint8_t>, std::uint16_t, std::uint8_t>;

    /// False when the telegram repeats one seen within the expiry time.
    bool isFirstCopy(const std::shared_ptr<access::KnxPacket>& packet, RepetitionKey key);

    std::shared_ptr<access::KnxPort> _port;
    Poco::ExpireLRUCache<RepetitionKey, std::shared_ptr<connector::Packet>> _repetitions;
    const std::shared_ptr<RxGuard> _rxGuard = std::make_shared<RxGuard>();
    boost::signals2::connection _rxConnection;
};

} // namespace tarvo::kernel
