/*
 * Registers the layer and then the reserved octet, before the length is brought up to date.
 */
#include "knx/TunnelingCRI.h"

namespace tarvo {
namespace knx {

TunnelingCRI::TunnelingCRI() : AbstractCRI(ConnectionType, true)
{
    addFormatter(&knxLayer_);
    addFormatter(&reserved_);
    updateCriLength();
}

TunnelingCRI::~TunnelingCRI() = default;

} // namespace knx
} // namespace tarvo
