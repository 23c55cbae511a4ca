#pragma once

#include "knx/AbstractCRD.h"
#include "knx/AbstractCRI.h"
#include "knx/GenericCRI.h"
#include "knx/IndividualAddressTail.h"
#include "knx/TunnelingCRI.h"
#include "knx/VexoCRI.h"

namespace tarvo {
namespace knx {

// The connection request information and connection response data of a connect exchange
// that are a shared layout: tunnelling (type 4) and device management (type 3).

using ExtendedTunnelingCRI = IndividualAddressTail<TunnelingCRI>;
using ManagementCRI = ConnectionTypeCRI<3>;

using TunnelingCRD = IndividualAddressTail<ConnectionTypeCRD<4>>;
using ManagementCRD = ConnectionTypeCRD<3>;

} // namespace knx
} // namespace tarvo
