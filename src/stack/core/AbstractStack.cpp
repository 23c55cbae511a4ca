/*
 * Keeps the layers in a map by id and their bottom-to-top order in a vector, both guarded by one
 * mutex, and moves packets along that order. A sent packet enters at the top through txImpl and
 * leaves through the port's send; a received one enters at the bottom through onReceived and
 * leaves through routeRx. Each step finds the next layer under the lock but calls it after
 * release, so a layer may call back into the stack.
 */
#include "stack/core/AbstractStack.h"

#include "stack/core/AbstractLayer.h"
#include "stack/core/StackException.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

namespace tarvo::stack {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.stack.AbstractStack");
    return instance;
}

} // namespace

AbstractStack::AbstractStack(connector::QueueConnector& accessPort) : _accessPort(accessPort)
{
    // The chain's received-packet signal is what its users (the kernel's link layer) listen to.
    enableSignals(true);
}

AbstractStack::~AbstractStack()
{
    // Must happen here, while the layers and the mutex still exist; members are destroyed only
    // after this body ends.
    stopWorkers();
}

void AbstractStack::addLayer(std::unique_ptr<AbstractLayer> layer)
{
    // Checked first because the next line already dereferences the layer.
    poco_check_ptr(layer);
    const unsigned int id = layer->getLayerId();
    std::lock_guard<std::mutex> lock(_layersMutex);
    if (_layers.count(id) != 0)
        throw StackException("A layer with the same id already exist", StackLayerErrorCode);
    _layers.emplace(id, LayerPtr(std::move(layer)));
    _order.push_back(id);
}

void AbstractStack::removeLayer(unsigned int id)
{
    LayerPtr removed; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(_layersMutex);
    auto entry = _layers.find(id);
    if (entry == _layers.end())
        return;
    removed = std::move(entry->second);
    _layers.erase(entry);
    // The search result is erased without a check because every id in the map also stands in the
    // order; the two must change together under one lock.
    _order.erase(std::find(_order.begin(), _order.end(), id));
}

void AbstractStack::replaceLayer(unsigned int id, std::unique_ptr<AbstractLayer> layer)
{
    // Declared before the lock so that it is destroyed after the unlock. After the swap it holds
    // the old layer, whose destructor then runs outside the mutex unless a packet pass still
    // shares it. The order stays untouched because the id keeps its position.
    LayerPtr replaced(std::move(layer));
    std::lock_guard<std::mutex> lock(_layersMutex);
    auto entry = _layers.find(id);
    if (entry == _layers.end() || !replaced)
        return;
    entry->second.swap(replaced);
}

AbstractLayer& AbstractStack::getLayer(unsigned int id)
{
    std::lock_guard<std::mutex> lock(_layersMutex);
    // Called only for its StackException; without it an unknown id would surface as
    // std::out_of_range from at(). The returned reference does not keep the layer alive, so it is
    // valid only while the layer stays in the chain.
    indexOfUnsafe(id);
    return *_layers.at(id);
}

const AbstractLayer& AbstractStack::getLayer(unsigned int id) const
{
    std::lock_guard<std::mutex> lock(_layersMutex);
    indexOfUnsafe(id);
    return *_layers.at(id);
}

std::vector<unsigned int> AbstractStack::getLayersOrder() const
{
    std::lock_guard<std::mutex> lock(_layersMutex);
    return _order;
}

connector::QueueConnector& AbstractStack::getAccessPort()
{
    return _accessPort;
}

const connector::QueueConnector& AbstractStack::getAccessPort() const
{
    return _accessPort;
}

unsigned int AbstractStack::getUpperLayerId(unsigned int id) const
{
    return neighbourId(id, +1);
}

unsigned int AbstractStack::getLowerLayerId(unsigned int id) const
{
    return neighbourId(id, -1);
}

void AbstractStack::toUpperLayer(unsigned int id, std::shared_ptr<connector::Packet> packet)
{
    // The local pointer shares ownership for the length of the call, so the layer survives a
    // removal or replacement on another thread meanwhile.
    if (LayerPtr upper = neighbour(id, +1))
        upper->onUpFrame(std::move(packet));
    else
        routeRx(std::move(packet));
}

void AbstractStack::toLowerLayer(unsigned int id, std::shared_ptr<connector::Packet> packet)
{
    if (LayerPtr lower = neighbour(id, -1))
        lower->onDownFrame(std::move(packet));
    else
        _accessPort.send(std::move(packet));
}

void AbstractStack::txImpl(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        // The top layer is the last in the order; with no layers the packet goes straight to the
        // port.
        if (LayerPtr top = endLayer(false))
            top->onDownFrame(std::move(packet));
        else
            _accessPort.send(std::move(packet));
    }
    catch (const Poco::Exception& e)
    {
        // Logged here for the chain's own log, and passed on: a packet the port could not
        // send must never look sent to the sender.
        poco_warning(logger(), fmt::format("Error on send: {}", e.displayText()));
        throw;
    }
}

void AbstractStack::onReceived(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        if (LayerPtr bottom = endLayer(true))
            bottom->onUpFrame(std::move(packet));
        else
            routeRx(std::move(packet));
    }
    catch (const Poco::Exception& e)
    {
        // The port's receive thread must carry on; the packet is dropped.
        poco_warning(logger(), fmt::format("Error on receive: {}", e.displayText()));
    }
}

// The caller must already hold the mutex. It is not recursive, so locking again here would
// deadlock.
std::size_t AbstractStack::indexOfUnsafe(unsigned int id) const
{
    const auto position = std::find(_order.begin(), _order.end(), id);
    if (position == _order.end())
        throw StackException("No layer with the id exist", StackLayerErrorCode);
    return static_cast<std::size_t>(position - _order.begin());
}

AbstractStack::LayerPtr AbstractStack::endLayer(bool bottom) const
{
    std::lock_guard<std::mutex> lock(_layersMutex);
    if (_order.empty())
        return nullptr;
    // The pointer is copied while the lock is held, which gives the caller its own share in the
    // layer.
    return _layers.at(bottom ? _order.front() : _order.back());
}

unsigned int AbstractStack::neighbourIdUnsafe(unsigned int id, int offset) const
{
    // With the order {1, 4}, offset +1 turns 1 into 4 and 4 into 0, while offset -1 turns 4 into 1
    // and 1 into 0. An unknown id throws instead of returning 0.
    const std::size_t index = indexOfUnsafe(id);
    if (offset < 0)
        return index == 0 ? 0 : _order[index - 1];
    return index + 1 == _order.size() ? 0 : _order[index + 1];
}

unsigned int AbstractStack::neighbourId(unsigned int id, int offset) const
{
    std::lock_guard<std::mutex> lock(_layersMutex);
    return neighbourIdUnsafe(id, offset);
}

AbstractStack::LayerPtr AbstractStack::neighbour(unsigned int id, int offset) const
{
    // One lock covers both the id lookup and the map access; otherwise the neighbour could be
    // removed in between and at() would throw.
    std::lock_guard<std::mutex> lock(_layersMutex);
    const unsigned int next = neighbourIdUnsafe(id, offset);
    return next == 0 ? nullptr : _layers.at(next);
}

} // namespace tarvo::stack
