/*
 * Links the layers of a chain and passes frames and the end of the chain along those links. Each
 * step locks a weak pointer first, so a missing neighbour ends the walk or drops the call.
 */
#include "access/ip/tunneling/details/KnxNetIpLayer.h"

#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include <algorithm>

namespace tarvo::access {

KnxNetIpLayer::KnxNetIpLayer(KnxNetIpConnector& connector) : _connector(connector) {}

KnxNetIpLayer::~KnxNetIpLayer() = default;

void KnxNetIpLayer::close() {}

void KnxNetIpLayer::onTerminate() {}

void KnxNetIpLayer::setUpperLayer(const std::shared_ptr<KnxNetIpLayer>& layer,
                                  const std::shared_ptr<KnxNetIpLayer>& upper)
{
    // Both directions are set together and without a lock; neither pointer may be null.
    layer->_upper = upper;
    upper->_lower = layer;
}

void KnxNetIpLayer::routeRx(std::shared_ptr<connector::Packet> packet)
{
    _connector.routeRx(std::move(packet));
}

void KnxNetIpLayer::routeTx(std::shared_ptr<connector::Packet> packet)
{
    _connector.routeTx(std::move(packet));
}

void KnxNetIpLayer::sendLowerLayer(const std::vector<std::uint8_t>& frame)
{
    if (const auto lower = _lower.lock())
        lower->sendKnxNetIpFrame(frame);
}

void KnxNetIpLayer::routeUpperLayer(std::shared_ptr<KnxNetIpPacket> packet)
{
    if (const auto upper = _upper.lock())
        upper->onRcvdKnxNetIpFrame(std::move(packet));
}

void KnxNetIpLayer::terminate()
{
    // The layers above are collected as shared pointers before the first callback, so they stay
    // alive and a link that changes meanwhile cannot cut the walk short. The reversed pass then
    // starts at the top.
    std::vector<std::shared_ptr<KnxNetIpLayer>> above;
    for (auto layer = _upper.lock(); layer; layer = layer->_upper.lock())
        above.push_back(layer);
    std::for_each(above.rbegin(), above.rend(), [](const std::shared_ptr<KnxNetIpLayer>& layer) { layer->onTerminate(); });
    for (auto layer = _lower.lock(); layer; layer = layer->_lower.lock())
        layer->close();
}

} // namespace tarvo::access
