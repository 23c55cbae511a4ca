#pragma once

#include "stack/core/AbstractLayer.h"

#include <cstdint>
#include <string>

namespace tarvo::stack {

class KnxLayerOwner;

/// A layer of a KNX port's chain; it reaches the chain (a KnxStack) as its KnxLayerOwner.
class KnxLayer : public AbstractLayer
{
public:
    KnxLayer(unsigned int layerId, KnxLayerOwner& stack);
    ~KnxLayer() override;

    KnxLayerOwner& getKnxStack();
    const KnxLayerOwner& getKnxStack() const;

    std::string getKeyringId() const;
    std::uint16_t getDeviceIndividualAddress() const;
    std::uint16_t getTunnelIndividualAddress() const;

private:
    KnxLayerOwner& _knxStack;
};

} // namespace tarvo::stack
