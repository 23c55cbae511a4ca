/*
 * Overrides neither frame handler, so packets pass through AbstractLayer's forwarding unchanged.
 */
#include "stack/core/KnxTransportLayer.h"

namespace tarvo::stack {

KnxTransportLayer::KnxTransportLayer(unsigned int layerId, KnxStack& stack) : KnxLayer(layerId, stack) {}

KnxTransportLayer::~KnxTransportLayer() = default;

} // namespace tarvo::stack
