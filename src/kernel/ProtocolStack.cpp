#include "kernel/ProtocolStack.h"

#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "connector/PacketNotification.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "stack/core/KnxStack.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <chrono>

namespace tarvo::kernel {

namespace {

constexpr const char* kOwnName = "ProtocolStack";

/// The check of a cancellable send on its sender's thread, for the wait in txImpl.
thread_local const ProtocolStack::CancelCheck* senderCheck = nullptr;

/// Sets the sender's check for its lifetime.
class SenderCheckScope
{
public:
    explicit SenderCheckScope(const ProtocolStack::CancelCheck& check) : _previous(senderCheck) { senderCheck = &check; }
    ~SenderCheckScope() { senderCheck = _previous; }
    SenderCheckScope(const SenderCheckScope&) = delete;
    SenderCheckScope& operator=(const SenderCheckScope&) = delete;

private:
    const ProtocolStack::CancelCheck* _previous;
};

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.ProtocolStack");
    return instance;
}

} // namespace

ProtocolStack::ProtocolStack()
    : _worker([this](connector::ActiveFunction&) { waitEventQueue(); }, 0, "Protocol Stack Event Queue", true)
{
    // A pass that finds nothing to do waits in the event queue, so the loop never spins; a yield
    // after every event would only hold back the next one.
    _worker.getCallbackThread().setYield(false);
}

ProtocolStack::~ProtocolStack()
{
    try
    {
        stop();
    }
    catch (...)
    {
    }
    stopWorkers();
}

std::string ProtocolStack::getDescription() const
{
    return kOwnName;
}

void ProtocolStack::addLayer(std::shared_ptr<ProtocolLayer> layer)
{
    if (!layer)
        throw Poco::NullPointerException("protocolLayer");
    layer->setProtocolStack(this);
    if (!_layers.empty())
    {
        _layers.back()->setUp(layer);
        layer->setDown(_layers.back());
    }
    _layers.push_back(std::move(layer));
}

void ProtocolStack::createDefaultLayers(std::shared_ptr<access::KnxPort> port, bool useTransportLayer)
{
    if (!port)
        throw Poco::NullPointerException("knxPort");
    const std::shared_ptr<stack::KnxStack> chain = port->getKnxStack();
    addLayer(std::make_shared<LinkLayer>(port));
    if (useTransportLayer)
        addLayer(std::make_shared<tl::TransportLayer>());
    // Exactly one transport layer serves the connections: the kernel's, with a fresh
    // pass-through layer in the port's chain, or the chain's local transport layer. Either
    // switch installs a new layer, so nothing an earlier one remembered stays.
    if (chain)
        chain->useLocalTransportLayer(!useTransportLayer);
    _useTransportLayer = useTransportLayer;
}

std::size_t ProtocolStack::getLayerCount() const
{
    return _layers.size();
}

void ProtocolStack::start()
{
    enableSignals(true);
    if (_layers.empty())
    {
        poco_error(logger(), "There are no layers defined. Unable to start the protocol stack");
        throw NoLayersDefinedException(static_cast<int>(KernelErrorCodes::NoLayersDefined));
    }
    {
        std::lock_guard<std::mutex> lock(_passMutex);
        _stopping = false;
    }
    _worker.start();
    {
        std::lock_guard<std::mutex> lock(_sendMutex);
        _accepting = true;
    }
    for (const auto& layer : _layers)
        layer->start();
}

void ProtocolStack::stop()
{
    {
        std::lock_guard<std::mutex> lock(_sendMutex);
        _accepting = false;
    }
    bool onWorker = false;
    {
        std::lock_guard<std::mutex> lock(_passMutex);
        _stopping = true;
        onWorker = _inPass && _passThread == std::this_thread::get_id();
    }
    // A pass blocked in a wait of its own (a port waiting for its acknowledgement from a server
    // that does not answer) gives it up.
    _passCancellation.cancel();
    // The worker may wait on the empty event queue: the stop ends that wait.
    _worker.stop([this] { _eventQueue.interrupt(); });
    if (!onWorker)
    {
        // The worker's stop is bounded; the layers go only once no pass runs in them. No pass
        // begins any more, and the one that runs has been given up.
        std::unique_lock<std::mutex> lock(_passMutex);
        _passEnded.wait(lock, [this] { return !_inPass; });
    }
    for (const auto& layer : _layers)
        layer->stop();
    _layers.clear();
    {
        // The layers have ended every record: a wait for the removal of one ends too.
        std::lock_guard<std::mutex> lock(_connectionMutex);
        _connections.clear();
        for (auto& removals : _removalCounts)
            ++removals.second;
    }
    _connectionRemoved.notify_all();
    releaseQueued();
    enableSignals(false);
}

void ProtocolStack::releaseQueued()
{
    while (auto item = _eventQueue.wait(0))
    {
        auto packet = ProtocolPacket::convert(item->getPacket(), false);
        if (!packet || packet->getDirection() != ProtocolPacket::Transmit)
            continue;
        if (packet->isGood())
            packet->setError(KernelErrorCodes::ProtocolError, "The protocol stack stopped", kOwnName);
        packet->setEvent();
    }
}

bool ProtocolStack::isRunning() const
{
    return _worker.isRunning();
}

bool ProtocolStack::useTll() const
{
    return !_useTransportLayer;
}

void ProtocolStack::addConnection(unsigned int address)
{
    std::lock_guard<std::mutex> lock(_connectionMutex);
    _connections.insert(address);
}

void ProtocolStack::removeConnection(unsigned int address)
{
    {
        std::lock_guard<std::mutex> lock(_connectionMutex);
        _connections.erase(address);
        ++_removalCounts[address];
    }
    _connectionRemoved.notify_all();
}

bool ProtocolStack::isConnected(unsigned int address) const
{
    std::lock_guard<std::mutex> lock(_connectionMutex);
    return _connections.count(address) != 0;
}

std::uint64_t ProtocolStack::getRemovalCount(unsigned int address) const
{
    std::lock_guard<std::mutex> lock(_connectionMutex);
    const auto found = _removalCounts.find(address);
    return found == _removalCounts.end() ? 0 : found->second;
}

bool ProtocolStack::waitForRemoval(unsigned int address, std::uint64_t count, long milliseconds) const
{
    std::unique_lock<std::mutex> lock(_connectionMutex);
    return _connectionRemoved.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
        const auto found = _removalCounts.find(address);
        return found != _removalCounts.end() && found->second > count;
    });
}

void ProtocolStack::addToQueue(std::shared_ptr<ProtocolPacket> packet)
{
    const int direction = packet->getDirection();
    _eventQueue.push(std::make_shared<connector::PacketNotification>(std::move(packet), direction));
}

connector::PacketNotificationQueue& ProtocolStack::getEventQueue()
{
    return _eventQueue;
}

void ProtocolStack::abandon(ProtocolPacket& packet)
{
    packet.abandon();
    std::lock_guard<std::mutex> lock(_passMutex);
    if (_inPass && _passPacket == &packet)
        _passCancellation.cancel();
}

bool ProtocolStack::beginPass(const ProtocolPacket* packet)
{
    std::lock_guard<std::mutex> lock(_passMutex);
    if (_stopping || (packet != nullptr && packet->isAbandoned()))
        return false;
    _inPass = true;
    _passPacket = packet;
    _passThread = std::this_thread::get_id();
    _passCancellation.reset();
    return true;
}

void ProtocolStack::endPass()
{
    {
        std::lock_guard<std::mutex> lock(_passMutex);
        _inPass = false;
        _passPacket = nullptr;
    }
    _passEnded.notify_all();
}

std::shared_ptr<ProtocolPacket> ProtocolStack::admit(const std::shared_ptr<connector::Packet>& packet)
{
    if (_layers.empty())
        return nullptr;
    if (auto* link = dynamic_cast<LinkLayer*>(_layers.front().get()))
        return link->admit(packet);
    return nullptr;
}

void ProtocolStack::routeToUser(std::shared_ptr<connector::Packet> packet)
{
    routeRx(std::move(packet));
}

void ProtocolStack::transmit(const std::shared_ptr<ProtocolPacket>& packet)
{
    walk(packet, false);
}

void ProtocolStack::receive(const std::shared_ptr<ProtocolPacket>& packet)
{
    walk(packet, true);
}

void ProtocolStack::walk(const std::shared_ptr<ProtocolPacket>& packet, bool up)
{
    if (_layers.empty())
        throw NoLayersDefinedException(static_cast<int>(KernelErrorCodes::NoLayersDefined));
    if (up)
        _layers.front()->receive(packet);
    else
        _layers.back()->transmit(packet);
    if (packet->isBad() || packet->getType() != ProtocolPacket::Telegram)
        return;
    if (up)
    {
        if (!_useTransportLayer)
            forgetDisconnected(*packet);
        routeRx(packet->getKnxPacket());
    }
    else
    {
        routeTx(packet->getKnxPacket());
    }
}

void ProtocolStack::forgetDisconnected(const ProtocolPacket& packet)
{
    {
        std::lock_guard<std::mutex> lock(_connectionMutex);
        if (_connections.empty())
            return;
    }
    try
    {
        knx::cemi::TelegramView telegram;
        telegram.read(packet.getTelegramBuffer());
        if (!telegram.isValid() || telegram.getTransportType() != knx::cemi::Frame::T_Disconnect)
            return;
        // An indication comes from the peer; a confirmation (of our own disconnect) names it
        // as destination.
        removeConnection(telegram.getMessageCode() == knx::cemi::LDataInd ? telegram.getSrcAddress() : telegram.getDestAddress());
    }
    catch (const Poco::Exception&)
    {
        // Not a telegram that could end a connection.
    }
}

void ProtocolStack::runLayers(const std::shared_ptr<ProtocolPacket>& packet)
{
    std::string failure;
    try
    {
        if (packet->getDirection() == ProtocolPacket::Transmit)
            transmit(packet);
        else
            receive(packet);
        return;
    }
    catch (const Poco::Exception& e)
    {
        failure = e.displayText();
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    poco_error(logger(), failure);
    // A run that broke off must not read as success to the sender.
    if (packet->isGood())
        packet->setError(KernelErrorCodes::ProtocolError, failure, kOwnName);
}

void ProtocolStack::waitEventQueue()
{
    try
    {
        auto item = _eventQueue.wait(EventWaitMilliseconds);
        if (!item)
            return;
        const std::shared_ptr<connector::Packet>& taken = item->getPacket();
        auto packet = ProtocolPacket::convert(taken, false);
        if (!beginPass(packet.get()))
        {
            // Not run: a sender waiting for it is released.
            if (packet && packet->isGood())
            {
                packet->setError(KernelErrorCodes::ProtocolError,
                                 packet->isAbandoned() ? "The sender gave the telegram up" : "The protocol stack stopped",
                                 kOwnName);
            }
            if (packet)
                packet->setEvent();
            return;
        }
        const PassEnd end(*this);
        // A telegram of the link's receive queue: the bottom layer admits it, inside the pass, so
        // that the layers stay while it does.
        if (!packet)
            packet = admit(taken);
        if (!packet)
            return;
        {
            const utility::WaitCancellation::Scope scope(_passCancellation);
            runLayers(packet);
        }
        // A layer that gave a wait up may leave the packet good; it did not get through.
        if (_passCancellation.endedAWait() && packet->isGood())
            packet->setError(KernelErrorCodes::ProtocolError, "The telegram's pass was given up", kOwnName);
        packet->setEvent();
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), fmt::format("eventQueue (thread) failed: {}", e.displayText()));
    }
}

void ProtocolStack::txImpl(std::shared_ptr<connector::Packet> packet)
{
    const auto protocolPacket = enqueueTelegram(std::move(packet));
    const CancelCheck* cancelCheck = senderCheck;
    if (cancelCheck == nullptr)
        protocolPacket->waitEvent();
    while (cancelCheck != nullptr && !protocolPacket->tryWaitEvent(CancelPollMilliseconds))
    {
        try
        {
            (*cancelCheck)();
        }
        catch (...)
        {
            abandon(*protocolPacket);
            throw;
        }
    }
    raiseOutcome(*protocolPacket);
}

void ProtocolStack::sendCancellable(std::shared_ptr<connector::Packet> packet, const CancelCheck& cancelCheck)
{
    if (!cancelCheck)
    {
        send(std::move(packet));
        return;
    }
    // send() stays the one way down (a subclass may watch it); its wait asks the check.
    const SenderCheckScope scope(cancelCheck);
    send(std::move(packet));
}

void ProtocolStack::post(std::shared_ptr<connector::Packet> packet)
{
    enqueueTelegram(std::move(packet));
}

void ProtocolStack::raiseOutcome(const ProtocolPacket& packet)
{
    const unsigned int code = packet.getErrorCode();
    if (code != 0 && code != KernelErrorCodes::Ignored)
        KernelErrorCodes::raiseError(code, packet.getErrorMessage(), packet.getErrorOwner());
}

std::shared_ptr<ProtocolPacket> ProtocolStack::enqueueTelegram(std::shared_ptr<connector::Packet> packet)
{
    auto knxPacket = access::KnxPacket::convert(packet, false);
    if (!knxPacket)
    {
        poco_warning(logger(), "Dropping packet, state machine only accepts KnxPacket");
        throw PacketException(static_cast<int>(KernelErrorCodes::PacketError));
    }
    knxPacket->serialize();
    auto protocolPacket =
        std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, static_cast<int>(ProtocolPacket::Transmit));
    protocolPacket->setKnxPacket(std::move(knxPacket));
    {
        std::lock_guard<std::mutex> lock(_sendMutex);
        if (!_accepting)
            throw KernelException("The protocol stack is not running",
                                  static_cast<int>(KernelErrorCodes::ProtocolError));
        addToQueue(protocolPacket);
    }
    return protocolPacket;
}

} // namespace tarvo::kernel
