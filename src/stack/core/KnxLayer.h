#pragma once

#include "stack/core/AbstractLayer.h"

#include <cstdint>
#include <string>

namespace tarvo::stack {

class KnxStack;

/// A layer of a KNX port's chain; it reaches the chain as a KnxStack.
class KnxLayer : public AbstractLayer
{
public:
    KnxLayer(unsigned int layerId, KnxStack& stack);
    ~KnxLayer() override;

    /// std::bad_cast when the chain is no KnxStack.
    KnxStack& getKnxStack();
    const KnxStack& getKnxStack() const;

    std::string getKeyringId() const;
    std::uint16_t getDeviceIndividualAddress() const;
    std::uint16_t getTunnelIndividualAddress() const;
};

} // namespace tarvo::stack
