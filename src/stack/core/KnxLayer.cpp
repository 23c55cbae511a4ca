/*
 * Answers a layer's questions about keyring and addresses by asking the chain anew each time,
 * without caching. The base class stores the chain as an AbstractStack, so each query first goes
 * through the downcast in getKnxStack.
 */
#include "stack/core/KnxLayer.h"

#include "stack/core/KnxStack.h"

namespace tarvo::stack {

// Accepting only a KnxStack here is what lets the later downcast succeed.
KnxLayer::KnxLayer(unsigned int layerId, KnxStack& stack) : AbstractLayer(layerId, stack) {}

KnxLayer::~KnxLayer() = default;

KnxStack& KnxLayer::getKnxStack()
{
    return dynamic_cast<KnxStack&>(getStack());
}

const KnxStack& KnxLayer::getKnxStack() const
{
    return dynamic_cast<const KnxStack&>(getStack());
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
