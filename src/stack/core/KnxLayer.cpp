#include "stack/core/KnxLayer.h"

#include "stack/core/KnxLayerOwner.h"

namespace tarvo::stack {

KnxLayer::KnxLayer(unsigned int layerId, KnxLayerOwner& stack) : AbstractLayer(layerId, stack), _knxStack(stack) {}

KnxLayer::~KnxLayer() = default;

KnxLayerOwner& KnxLayer::getKnxStack()
{
    return _knxStack;
}

const KnxLayerOwner& KnxLayer::getKnxStack() const
{
    return _knxStack;
}

std::string KnxLayer::getKeyringId() const
{
    return getKnxStack().getKeyringId();
}

std::uint16_t KnxLayer::getDeviceIndividualAddress() const
{
    return getKnxStack().getDeviceIndividualAddress();
}

std::uint16_t KnxLayer::getTunnelIndividualAddress() const
{
    return getKnxStack().getTunnelIndividualAddress();
}

} // namespace tarvo::stack
