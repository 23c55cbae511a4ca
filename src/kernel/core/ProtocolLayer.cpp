/*
 * Moves a packet along a chain of layers by nested calls: a layer runs its own hook, then calls
 * the same walk on its neighbour, and the calls unwind once the chain ends or the packet turns
 * bad. The setters must have wired the stack pointer and both links before a packet is passed, and
 * stop() takes the links apart again.
 */
#include "kernel/core/ProtocolLayer.h"

#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/ProtocolPacket.h"

#include <Poco/Exception.h>

namespace tarvo::kernel {

namespace {

// A failure whose code is 0 (a time-out, a buffer error of a telegram view) would read as
// success on the packet; it is recorded as a protocol error so that it reaches the sender.
unsigned int errorCodeOf(const Poco::Exception& e)
{
    return e.code() == 0 ? KernelErrorCodes::ProtocolError : static_cast<unsigned int>(e.code());
}

} // namespace

ProtocolLayer::ProtocolLayer(const char* name)
    : _name(name ? name : "")
{
}

ProtocolLayer::~ProtocolLayer() = default;

const std::string& ProtocolLayer::getName() const
{
    return _name;
}

void ProtocolLayer::setProtocolStack(ProtocolStack* stack)
{
    _stack = stack;
}

ProtocolStack& ProtocolLayer::getProtocolStack() const
{
    if (!_stack)
        throw Poco::NullPointerException("protocolStack_");
    return *_stack;
}

void ProtocolLayer::setUp(std::shared_ptr<ProtocolLayer> layer)
{
    _up = std::move(layer);
}

void ProtocolLayer::setDown(std::shared_ptr<ProtocolLayer> layer)
{
    _down = std::move(layer);
}

std::shared_ptr<ProtocolLayer> ProtocolLayer::getUp() const
{
    if (!_up)
        throw Poco::NullPointerException("up_");
    return _up;
}

std::shared_ptr<ProtocolLayer> ProtocolLayer::getDown() const
{
    if (!_down)
        throw Poco::NullPointerException("down_");
    return _down;
}

void ProtocolLayer::start()
{
    startImpl();
}

void ProtocolLayer::stop()
{
    // The hook runs while both links are still set, so a layer can still reach its neighbours
    // while it shuts down.
    stopImpl();
    _up.reset();
    _down.reset();
}

// Transmit and receive share this step and differ in hook, neighbour and whether the exception
// text is kept. Each layer catches for itself, so the recorded owner is the layer whose hook
// threw, not the one where the walk began.
template <typename Impl, typename Next>
void ProtocolLayer::pass(const std::shared_ptr<ProtocolPacket>& packet, Impl impl, const std::shared_ptr<ProtocolLayer>& next,
                         Next step, bool keepMessage)
{
    if (packet->isBad())
        return;
    try
    {
        (this->*impl)(packet);
        // A hook may set an error without throwing; the neighbour is then still called, and its
        // isBad() test ends the walk.
        if (next)
            ((*next).*step)(packet);
    }
    catch (const Poco::Exception& e)
    {
        packet->setError(errorCodeOf(e), keepMessage ? e.displayText() : std::string(), *this);
    }
}

void ProtocolLayer::transmit(const std::shared_ptr<ProtocolPacket>& packet)
{
    pass(packet, &ProtocolLayer::transmitImpl, _down, &ProtocolLayer::transmit, true);
}

void ProtocolLayer::receive(const std::shared_ptr<ProtocolPacket>& packet)
{
    pass(packet, &ProtocolLayer::receiveImpl, _up, &ProtocolLayer::receive, false);
}

} // namespace tarvo::kernel
