#pragma once

#include "connector/ActiveFunction.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/QueueConnector.h"

#include "utility/WaitCancellation.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tarvo::access {
class KnxPort;
}

namespace tarvo::kernel {

class ProtocolLayer;
class ProtocolPacket;

/// Runs KNX telegrams through an ordered list of protocol layers on one event worker
/// ("Protocol Stack Event Queue", on the shared pool). A user sends a cEMI telegram with
/// send() and blocks until the worker has taken it down through the layers; telegrams from
/// the bus and timer events enter the same event queue and what reaches the top lands in
/// the stack's receive queues and signals. The stack also keeps the set of individual
/// addresses with an open transport connection.
///
/// A sender never waits for ever: a send on a stack that does not run is refused, and
/// stop() releases every sender whose telegram is still queued with a protocol error.
///
/// Each pass of the worker binds a utility::WaitCancellation to the worker's thread, so that the
/// waits of a pass (a port's acknowledgement and confirmation of a telegram sent down) end when
/// the pass is given up: by stop(), which then waits for the pass to end and so never takes the
/// layers away under it, or by the sender of the telegram that the pass runs (abandon()).
class ProtocolStack : public connector::QueueConnector
{
public:
    static constexpr long EventWaitMilliseconds = 100;

    ProtocolStack();
    /// Stops (errors swallowed), then releases queue, worker and layers.
    ~ProtocolStack() override;

    std::string getDescription() const override;

    /// The layer becomes the top; only while the stack is stopped. Null fails with
    /// Poco::NullPointerException "protocolLayer".
    void addLayer(std::shared_ptr<ProtocolLayer> layer);
    /// The kernel link layer over the port, and the kernel transport layer on top when
    /// `useTransportLayer` is set (the port's chain then gets a fresh pass-through transport
    /// layer). Only while the stack is stopped and has no layers. A null port fails with
    /// Poco::NullPointerException "knxPort".
    void createDefaultLayers(std::shared_ptr<access::KnxPort> port, bool useTransportLayer);
    std::size_t getLayerCount() const;

    /// Signals on; NoLayersDefinedException (0x3007) without layers; then the worker and the
    /// layers, bottom first.
    void start();
    /// Gives up the worker's pass in progress, stops the worker and waits for that pass to end,
    /// then layers (bottom first, unlinked and removed), connections, queued packets (senders
    /// released with 0x3000), signals off.
    void stop();
    bool isRunning() const;
    /// True when connection-oriented telegrams pass the port's local transport layer.
    bool useTll() const;

    void addConnection(unsigned int address);
    void removeConnection(unsigned int address);
    bool isConnected(unsigned int address) const;
    /// How many times removeConnection(address) has run so far, whether the set held the
    /// address or not (the transport layer calls it as it removes its record of the address),
    /// and stop() once it has ended every connection, for every address removed before.
    std::uint64_t getRemovalCount(unsigned int address) const;
    /// Waits up to `milliseconds` until removeConnection(address) has run more than `count`
    /// times; whether it has.
    bool waitForRemoval(unsigned int address, std::uint64_t count, long milliseconds) const;

    /// Queues the packet for the event worker; from any thread, never waits.
    void addToQueue(std::shared_ptr<ProtocolPacket> packet);
    /// The worker's event queue. The kernel link layer registers it on the port's layer chain
    /// as a receive queue, so that received telegrams reach the worker on the receiving thread,
    /// whatever the chain's signal handlers do; the worker takes such a packet (a plain KNX
    /// packet, not a ProtocolPacket) to the bottom layer (LinkLayer::admit).
    connector::PacketNotificationQueue& getEventQueue();

    /// Asked by a cancellable send while it waits; what it throws ends the send.
    using CancelCheck = std::function<void()>;
    /// The longest a cancellable send waits for the worker before it asks its check again.
    static constexpr long CancelPollMilliseconds = 100;
    /// send() of one KNX packet for a sender that may give up: the wait for the worker asks
    /// `cancelCheck` at least every CancelPollMilliseconds, and what it throws abandons the
    /// telegram (abandon()) and leaves the call. An empty check makes it send(). A transmit
    /// queue, when one is switched on, takes the packet without waiting.
    void sendCancellable(std::shared_ptr<connector::Packet> packet, const CancelCheck& cancelCheck);
    /// Queues a KNX packet for the worker and returns without waiting for it; refused (the
    /// kernel's protocol error) when the stack does not run. Layer errors of the telegram are
    /// only logged.
    void post(std::shared_ptr<connector::Packet> packet);
    /// The sender gives the telegram up: still queued, it is not run; while a pass runs it,
    /// that pass gives up its waits. Its sender is not woken: it has stopped waiting.
    void abandon(ProtocolPacket& packet);
    /// Hands a packet to the user side as if it was received.
    void routeToUser(std::shared_ptr<connector::Packet> packet);

    // The event worker's steps. The worker's receive step stands beside the connector's
    // blocking read of the receive queue, which stays a member of the stack.
    using connector::QueueConnector::receive;
    void transmit(const std::shared_ptr<ProtocolPacket>& packet);
    void receive(const std::shared_ptr<ProtocolPacket>& packet);
    void runLayers(const std::shared_ptr<ProtocolPacket>& packet);
    void waitEventQueue();

protected:
    /// Takes a KNX packet down through the layers and waits for the worker; a layer's error
    /// other than 0x3003 is raised to the sender.
    void txImpl(std::shared_ptr<connector::Packet> packet) override;

private:
    /// A ProtocolPacket for the KNX packet, queued for the worker unless the stack does not run.
    std::shared_ptr<ProtocolPacket> enqueueTelegram(std::shared_ptr<connector::Packet> packet);
    /// Raises a layer's error of a telegram that has run to its sender.
    static void raiseOutcome(const ProtocolPacket& packet);
    /// The protocol packet for a KNX packet of the link's receive queue, as the bottom layer
    /// admits it; null when it is not admitted or the bottom is no link layer.
    std::shared_ptr<ProtocolPacket> admit(const std::shared_ptr<connector::Packet>& packet);
    /// Marks a pass as running, of the packet (null: a packet of the link's receive queue);
    /// false (nothing to be run) while the stack stops or when the packet's sender gave it up.
    bool beginPass(const ProtocolPacket* packet);
    void endPass();
    /// Ends the pass that runs, on leaving its scope.
    class PassEnd
    {
    public:
        explicit PassEnd(ProtocolStack& stack) : _stack(stack) {}
        ~PassEnd() { _stack.endPass(); }
        PassEnd(const PassEnd&) = delete;
        PassEnd& operator=(const PassEnd&) = delete;

    private:
        ProtocolStack& _stack;
    };
    /// Through every layer (upwards from the bottom or downwards from the top); a telegram
    /// that is still good goes to the user side or is reported as sent.
    void walk(const std::shared_ptr<ProtocolPacket>& packet, bool up);
    /// Releases every sender whose telegram is still queued; drops the rest.
    void releaseQueued();
    /// With the port's local transport layer the connection set is the kernel manager's own
    /// record of open connections: a T_Disconnect coming up from or for a peer removes the
    /// peer, so that the next connection-oriented telegram opens a new connection.
    void forgetDisconnected(const ProtocolPacket& packet);

    std::vector<std::shared_ptr<ProtocolLayer>> _layers;
    std::set<unsigned int> _connections;
    // Under the connection mutex as well; only ever grows, one entry per address removed.
    std::map<unsigned int, std::uint64_t> _removalCounts;
    mutable std::mutex _connectionMutex;
    mutable std::condition_variable _connectionRemoved;
    bool _useTransportLayer = true;
    // Guards the decision to queue a sender's telegram against stop(), so that no telegram
    // is queued after stop() has drained the queue.
    std::mutex _sendMutex;
    bool _accepting = false;
    connector::PacketNotificationQueue _eventQueue;
    // The worker's pass: whether one runs, its packet, its thread, and whether the stack stops.
    std::mutex _passMutex;
    std::condition_variable _passEnded;
    bool _inPass = false;
    bool _stopping = false;
    const ProtocolPacket* _passPacket = nullptr;
    std::thread::id _passThread;
    utility::WaitCancellation _passCancellation;
    // Last: destroyed (and so stopped) first, before what it works on.
    connector::ActiveFunction _worker;
};

} // namespace tarvo::kernel
