/*
 * Registers the address after the base class's fields, then updates the length to match.
 */
#include "knx/TunnelingCRD.h"

namespace tarvo {
namespace knx {

TunnelingCRD::TunnelingCRD() : AbstractCRD(ConnectionType)
{
    addFormatter(&individualAddress_);
    updateCrdLength();
}

TunnelingCRD::~TunnelingCRD() = default;

} // namespace knx
} // namespace tarvo
