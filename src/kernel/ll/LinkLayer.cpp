/*
 * Joins the bottom of the layer chain to the bus: it sends the KNX packets of outgoing telegrams
 * to the port's chain and wraps received ones for the stack's queue. Starting registers that queue
 * on the chain, and stopping removes it and shuts the guard that received packets pass in
 * onRxPacket(). The receive filter first drops repeated RF telegrams with a small short-lived
 * cache, then those not meant for this interface. A telegram the filter fails to judge is let
 * through rather than lost.
 */
#include "kernel/ll/LinkLayer.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/QueueConnector.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/ll/LinkLayerAdapterConnector.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "knx/cemi/TelegramView.h"
#include "stack/core/AbstractStack.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::kernel {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.LinkLayer");
    return instance;
}

// Runs in the initializer list, so a null port ends construction at once and later code can use
// _port without a test.
std::shared_ptr<access::KnxPort> checked(std::shared_ptr<access::KnxPort> port)
{
    if (!port)
        throw Poco::NullPointerException("knxPort");
    return port;
}

} // namespace

LinkLayer::LinkLayer(std::shared_ptr<access::KnxPort> port)
    : ProtocolLayer("Link Layer"),
      _port(checked(std::move(port))),
      _repetitions(RepetitionCacheSize, RepetitionExpiryMilliseconds)
{
}

LinkLayer::~LinkLayer()
{
    try
    {
        // Harmless after an earlier stop, since unregister() then finds nothing to remove.
        // Exceptions are swallowed because one leaving a destructor would end the program.
        stopImpl();
    }
    catch (...)
    {
    }
}

void LinkLayer::startImpl()
{
    // A second start without a stop first gives up the old registration, so this layer never has
    // the queue registered twice.
    unregister();
    {
        std::lock_guard<std::mutex> lock(_rxGuard->mutex);
        _rxGuard->stopped = false;
    }
    std::shared_ptr<connector::QueueConnector> chain = _port->getStack();
    if (!chain)
        throw Poco::NullPointerException("stack");
    connector::PacketNotificationQueue& queue = getProtocolStack().getEventQueue();
    chain->addQueue(&queue);
    // Recorded only after addQueue() has returned, so unregister() cannot try to remove a queue
    // that was never added.
    _chain = std::move(chain);
    _registered = &queue;
}

void LinkLayer::stopImpl()
{
    // Under the chain's queue lock: no push reaches the queue afterwards.
    unregister();
    // Waits for a handler that is running right now; none runs afterwards.
    std::lock_guard<std::mutex> lock(_rxGuard->mutex);
    _rxGuard->stopped = true;
}

void LinkLayer::unregister() noexcept
{
    // Uses the chain remembered at start instead of asking the port again, so the removal goes to
    // the chain that was given the queue.
    if (_chain && _registered != nullptr)
        _chain->removeQueue(_registered);
    _chain.reset();
    _registered = nullptr;
}

void LinkLayer::transmitImpl(std::shared_ptr<ProtocolPacket> packet)
{
    // Timer events have no KNX packet and getKnxPacket() would throw for them; they end here
    // without an error. An exception from send() is put on the packet by pass().
    if (packet->getType() != ProtocolPacket::Telegram)
        return;
    _port->getStack()->send(packet->getKnxPacket());
}

// Nothing is left to do on the way up, because admit() filters before the packet enters the walk.
void LinkLayer::receiveImpl(std::shared_ptr<ProtocolPacket>)
{
}

void LinkLayer::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    deliver(*_rxGuard, this, std::move(packet));
}

void LinkLayer::deliver(RxGuard& guard, LinkLayer* layer, std::shared_ptr<connector::Packet> packet)
{
    // Held for the whole handler, which is what lets stopImpl() wait for it. The handler must
    // therefore not lead back into stopImpl() on the same thread, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (!guard.stopped)
        layer->handleRxPacket(std::move(packet));
}

void LinkLayer::handleRxPacket(std::shared_ptr<connector::Packet> packet)
{
    // admit() reports its own failures as null, so this catch covers the queueing, for example
    // getProtocolStack() throwing when no stack is set.
    try
    {
        if (auto protocolPacket = admit(packet))
            getProtocolStack().addToQueue(std::move(protocolPacket));
    }
    catch (const std::exception& e)
    {
        poco_debug(logger(), fmt::format("Received packet dropped: {}", e.what()));
    }
}

std::shared_ptr<ProtocolPacket> LinkLayer::admit(const std::shared_ptr<connector::Packet>& packet)
{
    try
    {
        auto knxPacket = access::KnxPacket::convert(packet, false);
        if (!knxPacket || !acceptFrame(knxPacket))
            return nullptr;
        // Connection number 0 makes the transport layer derive the number from the telegram
        // itself.
        auto protocolPacket = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0,
                                                               static_cast<int>(ProtocolPacket::Receive));
        protocolPacket->setKnxPacket(std::move(knxPacket));
        return protocolPacket;
    }
    catch (const std::exception& e)
    {
        poco_debug(logger(), fmt::format("Received packet dropped: {}", e.what()));
        return nullptr;
    }
}

bool LinkLayer::acceptFrame(const std::shared_ptr<access::KnxPacket>& packet)
{
    try
    {
        const auto& bytes = static_cast<const access::KnxPacket&>(*packet).getBuffer();
        knx::cemi::TelegramView telegram;
        telegram.read(bytes);
        // Only valid L_Data.ind telegrams are filtered; confirmations, for example, go up
        // unchecked.
        if (!telegram.isValid() || telegram.getMessageCode() != knx::cemi::LDataInd)
            return true;
        const auto& info = telegram.getAdditionalInfoBuffer();
        // Shorter additional info skips the repetition check but not the route check below.
        if (info.size() > 7)
        {
            knx::cemi::RfAdditionalInfo rf;
            bool valid = false;
            // Caught here and not by the outer handler, so that additional info which cannot be
            // parsed costs only the repetition check; the outer one would accept the telegram
            // without the route check too.
            try
            {
                rf.read(info);
                valid = rf.isValid();
            }
            catch (const Poco::Exception&)
            {
            }
            if (valid && !isFirstCopy(packet, RepetitionKey(rf.getAddress(), telegram.getSrcAddress(), rf.getRfLfn())))
                return false;
        }
        return shouldRxRfTelegramRoute(packet, _port);
    }
    catch (const std::exception&)
    {
        return true;
    }
}

// A telegram is dropped only when both its key and all its bytes match a cached one. With LFN 3
// from the same sender and serial number, an identical copy 200 ms later is refused, while one
// with a different payload passes and leaves the earlier entry in place. The cache holds 7 keys,
// so an eighth pushes out the least recently used, whose next copy then counts as new.
bool LinkLayer::isFirstCopy(const std::shared_ptr<access::KnxPacket>& packet, RepetitionKey key)
{
    const auto seen = _repetitions.get(key);
    if (!seen)
    {
        _repetitions.add(key, std::shared_ptr<connector::Packet>(packet));
        return true;
    }
    // The first dereference opens the cache's pointer to its value, the second the stored packet.
    const auto& earlier = static_cast<const connector::Packet&>(**seen).getBuffer();
    if (earlier != static_cast<const access::KnxPacket&>(*packet).getBuffer())
        return true;
    // The level is tested first so that the address is not formatted for a message nobody writes.
    if (logger().information())
    {
        const auto address = utility::LoggerFormatter::toString(Poco::Dynamic::Var(std::get<0>(key)), true, true);
        logger().information(fmt::format("Drop rcvd repetition of telegram (sn/doa: {}, src:{}, lfn:{})", address,
                                         static_cast<unsigned>(std::get<1>(key)),
                                         static_cast<unsigned>(std::get<2>(key))),
                             __FILE__, __LINE__);
    }
    return false;
}

} // namespace tarvo::kernel
