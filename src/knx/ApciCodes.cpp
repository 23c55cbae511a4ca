/*
 * Applies the ascending-table check to the two group lists behind isShortApci().
 */
#include "knx/ApciCodes.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

TARVO_KNX_ASCENDING_TABLE(apci_groups::Short);
TARVO_KNX_ASCENDING_TABLE(apci_groups::ThreeBit);

} // namespace knx
} // namespace tarvo
