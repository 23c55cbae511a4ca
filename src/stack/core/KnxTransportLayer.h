#pragma once

#include "stack/core/KnxLayer.h"

namespace tarvo::stack {

/// The pass-through transport layer: connection-oriented communication is left to the
/// kernel's transport layer above the port.
class KnxTransportLayer : public KnxLayer
{
public:
    KnxTransportLayer(unsigned int layerId, KnxStack& stack);
    ~KnxTransportLayer() override;
};

} // namespace tarvo::stack
