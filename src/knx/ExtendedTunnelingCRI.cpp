/*
 * Extends the tunnelling CRI by an individual address, registered before the CRI length is
 * updated.
 */
#include "knx/ExtendedTunnelingCRI.h"

namespace tarvo {
namespace knx {

ExtendedTunnelingCRI::ExtendedTunnelingCRI()
{
    addFormatter(&individualAddress_);
    updateCriLength();
}

ExtendedTunnelingCRI::~ExtendedTunnelingCRI() = default;

} // namespace knx
} // namespace tarvo
