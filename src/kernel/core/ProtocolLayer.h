#pragma once

#include <memory>
#include <string>

namespace tarvo::kernel {

class ProtocolPacket;
class ProtocolStack;

/// The base of the kernel's layers. Layers form a doubly linked chain: a packet towards the
/// bus enters at the top and walks down through transmit(), a packet from the bus enters at
/// the bottom and walks up through receive(). A layer stops a packet by setting an error on
/// it; an exception thrown by a layer becomes that error. All of it runs on the stack's
/// event worker, one packet at a time.
class ProtocolLayer : public std::enable_shared_from_this<ProtocolLayer>
{
public:
    explicit ProtocolLayer(const char* name);
    virtual ~ProtocolLayer();

    ProtocolLayer(const ProtocolLayer&) = delete;
    ProtocolLayer& operator=(const ProtocolLayer&) = delete;

    const std::string& getName() const;

    void setProtocolStack(ProtocolStack* stack);
    /// Poco::NullPointerException "protocolStack_" before the stack has taken the layer.
    ProtocolStack& getProtocolStack() const;

    void setUp(std::shared_ptr<ProtocolLayer> layer);
    void setDown(std::shared_ptr<ProtocolLayer> layer);
    /// Poco::NullPointerException "up_" / "down_" at the end of the chain.
    std::shared_ptr<ProtocolLayer> getUp() const;
    std::shared_ptr<ProtocolLayer> getDown() const;

    void start();
    /// stopImpl(), then both links are dropped (which breaks the ownership cycle).
    void stop();

    /// A good packet passes transmitImpl() and then the layer below. A Poco::Exception on the
    /// way becomes the packet's error (code, display text, this layer as owner).
    void transmit(const std::shared_ptr<ProtocolPacket>& packet);
    /// As transmit(), upwards; the error keeps only code and owner.
    void receive(const std::shared_ptr<ProtocolPacket>& packet);

protected:
    virtual void startImpl() = 0;
    virtual void stopImpl() = 0;
    virtual void transmitImpl(std::shared_ptr<ProtocolPacket> packet) = 0;
    virtual void receiveImpl(std::shared_ptr<ProtocolPacket> packet) = 0;

private:
    /// One step of a walk: the hook, then the neighbour's own step; errors onto the packet.
    template <typename Impl, typename Next>
    void pass(const std::shared_ptr<ProtocolPacket>& packet, Impl impl, const std::shared_ptr<ProtocolLayer>& next,
              Next step, bool keepMessage);

    std::string _name;
    ProtocolStack* _stack = nullptr;
    std::shared_ptr<ProtocolLayer> _up;
    std::shared_ptr<ProtocolLayer> _down;
};

} // namespace tarvo::kernel
